// The print screen of one voucher: a sale, purchase or payment, loaded by its id and drawn by its
// template inside the print panel.
import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useParams, useRouterState } from "@tanstack/react-router";
import { Spinner } from "../components/Spinner";
import { useCommandMutation, useCommandQuery } from "../lib/commandQuery";
import { errorText } from "../lib/errorText";
import { voucherTitle } from "../lib/voucher/labels";
import { useSettlingNotes } from "../lib/voucher/useSettlingNotes";
import { choosePaper, PAPER_SETTING, type PaperId, type Settings } from "./paper";
import { PrintPanel } from "./PrintPanel";
import { DocumentTemplate } from "./templates/DocumentTemplate";
import { PaymentVoucherTemplate } from "./templates/PaymentVoucherTemplate";
import { paymentVoucherTitle } from "./templates/pieces";
import type { PrintCompany, PrintParty, PrintPayment, PrintVoucher } from "./templates/types";

export type PrintKind = "sale" | "purchase" | "payment";

export const PRINT_SOURCES: Readonly<Record<PrintKind, string>> = {
  sale: "sales_get",
  purchase: "purchases_get",
  payment: "payments_get",
};

export function printKind(value: string | undefined): PrintKind {
  return value === "purchase" || value === "payment" ? value : "sale";
}

type Loaded = (PrintVoucher & PrintPayment) | null;

/** The party's read: the customer when the voucher has one, else the supplier, else none. */
export function partyQueryFor(voucher: Loaded | undefined): { name: string; id: number } | null {
  if (voucher?.customer_id !== null && voucher?.customer_id !== undefined) {
    return { name: "customers_get", id: voucher.customer_id };
  }
  if (voucher?.supplier_id !== null && voucher?.supplier_id !== undefined) {
    return { name: "suppliers_get", id: voucher.supplier_id };
  }
  return null;
}

/** The query value of the address, or null. */
export function queryValue(searchStr: string, key: string): string | null {
  return new URLSearchParams(searchStr.startsWith("?") ? searchStr.slice(1) : searchStr).get(key);
}

function Centred({ children }: { children: React.ReactNode }) {
  return <div className="flex h-full items-center justify-center p-8 text-center">{children}</div>;
}

export function PrintDocumentPage() {
  const params = useParams({ strict: false });
  const searchStr = useRouterState({ select: (s) => s.location.searchStr });
  const kind = printKind(params.kind);
  const id = Number(params.id);
  const queryClient = useQueryClient();

  const voucher = useCommandQuery<Loaded>(PRINT_SOURCES[kind], { id });
  const settings = useCommandQuery<Settings>("get_settings");
  const company = useCommandQuery<PrintCompany | null>("company_get");
  const logo = useCommandQuery<string | null>("company_logo", undefined, { staleTime: Infinity });
  const partyRead = partyQueryFor(voucher.data);
  const party = useCommandQuery<PrintParty | null>(partyRead?.name ?? "customers_get", { id: partyRead?.id ?? 0 }, { enabled: partyRead !== null });
  // What credit notes settled of an invoice is printed as its view shows it, never the stored balance alone.
  const notes = useSettlingNotes(kind === "sale" ? voucher.data : null);

  const [picked, setPicked] = useState<PaperId | null>(null);
  const savePaper = useCommandMutation<unknown, { key: string; value: string }>("set_setting", {
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: ["get_settings"] }),
  });
  const size = choosePaper(picked, queryValue(searchStr, "size"), settings.data?.[PAPER_SETTING]);
  const changeSize = (next: PaperId) => {
    setPicked(next);
    savePaper.mutate({ key: PAPER_SETTING, value: next });
  };

  if (voucher.isPending || company.isPending || notes.waiting) {
    return (
      <Centred>
        <Spinner size={36} />
      </Centred>
    );
  }
  if (voucher.isError) {
    return <Centred>{errorText(voucher.error)}</Centred>;
  }
  const record = voucher.data;
  if (record === null || record === undefined) {
    return <Centred>This voucher no longer exists.</Centred>;
  }
  const companyRecord = company.data ?? null;
  const partyRecord = partyRead !== null ? (party.data ?? null) : null;
  const number = record.invoice_no ?? record.voucher_no ?? "";
  const title = kind === "payment" ? paymentVoucherTitle(record) : voucherTitle(record, companyRecord);
  const documentTitle = `${title} ${number}`.trim();
  const name = number !== "" ? number : `${kind}-${params.id ?? ""}`;

  return (
    <PrintPanel
      size={size}
      onSizeChange={changeSize}
      title={`Print ${kind}`}
      documentTitle={documentTitle}
      pdfName={name}
      focusPrint={queryValue(searchStr, "auto") === "1"}
    >
      {kind === "payment" ? (
        <PaymentVoucherTemplate paper={size} payment={record} company={companyRecord} party={partyRecord} />
      ) : (
        <DocumentTemplate paper={size} voucher={record} company={companyRecord} party={partyRecord} logo={logo.data ?? null} notes={notes.notes} />
      )}
    </PrintPanel>
  );
}

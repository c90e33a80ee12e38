import { useMemo, useReducer } from "react";
import { Badge } from "../../components/display";
import { Field, TextInput } from "../../components/form";
import { VoucherEditorForm, type VoucherPartyWords } from "../../components/voucher/VoucherEditorParts";
import { useVoucherEditorPage, useVoucherEditorTotals } from "../../components/voucher/voucherEditorPage";
import { useVoucherEditorSubmit } from "../../components/voucher/voucherEditorSubmit";
import { cx } from "../../lib/cx";
import { formatMoney } from "../../lib/format";
import { NewSupplierDialog } from "../masters/quickCreate";
import {
  BILL_NO_MAX,
  NO_GSTIN_HINT,
  PURCHASE_DATE_LABEL,
  PURCHASE_PAYMENT_MODES,
  balanceStrip,
  BILL_AGAINST,
  buildPurchaseInput,
  firstPurchaseProblem,
  initialPurchaseState,
  paidLabel,
  purchaseEditorReducer,
  purchaseEditorTitle,
  purchaseListPath,
  purchasePaid,
  purchaseTaxContext,
  supplierFacts,
  type PurchaseEditorMode,
} from "./purchaseEditorRules";
import type { PurchaseDetail, PurchaseInput } from "./types";

export type PurchaseEditorProps = {
  mode: PurchaseEditorMode;
  /** The voucher being corrected. */
  id?: number | null;
};

const SUPPLIER: VoucherPartyWords = { label: "Supplier", field: "supplier", placeholder: "Select supplier…", createLabel: "Add supplier" };

/** The editor of a purchase bill or a debit note, new or corrected. */
export function PurchaseEditor({ mode, id = null }: PurchaseEditorProps) {
  const { kind } = mode;
  const [state, dispatch] = useReducer(purchaseEditorReducer, undefined, () => initialPurchaseState());
  const page = useVoucherEditorPage("purchase", { mode, id, state, dispatch }, BILL_AGAINST);
  const { editor, voucher, isReturn } = page;

  // ---- derived figures
  const facts = supplierFacts(page.party, page.company?.state_code);
  const billDetail = isReturn ? page.againstDetail : null;
  const taxContext = useMemo(
    () => purchaseTaxContext({ chargesGst: facts.chargesGst, corrected: voucher, bill: billDetail }),
    [facts.chargesGst, voucher, billDetail],
  );
  const totals = useVoucherEditorTotals(state, editor.known, taxContext, facts.interState);
  const total = totals.ok ? totals.total : 0;

  // ---- saving
  const form = useVoucherEditorSubmit<PurchaseDetail | null, PurchaseInput>(page, {
    saved: { voucher: "Purchase saved", return: "Purchase return saved" },
    listPath: purchaseListPath(kind),
    savedTo: () => ({ to: purchaseListPath(kind) }),
    problem: () => firstPurchaseProblem({ kind, state, products: editor.known, totals }),
    input: () => buildPurchaseInput({ kind, state, products: editor.known }),
  });

  // ---- texts
  const strip = balanceStrip(kind, purchasePaid(state.paid), total);
  const subtitle = isReturn
    ? "Goods back to a supplier — stock goes out, and their balance or refund is settled."
    : "Record a supplier bill — stock and average cost update when you save.";
  const badge = facts.badge === null ? null : <Badge tone={facts.badge.tone}>{facts.badge.text}</Badge>;

  return (
    <VoucherEditorForm
      form={form}
      totals={totals}
      header={{ title: purchaseEditorTitle(mode), subtitle, badge }}
      balance={strip}
      PartyDialog={NewSupplierDialog}
      party={SUPPLIER}
      partyCheck={{
        required: true,
        hint: facts.noGstinHint ? NO_GSTIN_HINT : undefined,
        error: state.submitted && state.supplierId === null ? "Select a supplier" : null,
      }}
      dateLabel={PURCHASE_DATE_LABEL}
      field={
        <Field label="Supplier bill no.">
          <TextInput
            data-field="billNo"
            placeholder="Optional"
            maxLength={BILL_NO_MAX}
            value={state.billNo}
            onChange={(event) => dispatch({ type: "billNo", billNo: event.target.value })}
          />
        </Field>
      }
      against={{
        label: "Against bill",
        hint: "Optional — the debit note names it, reverses its GST rates and can't send back more than it brought in",
        placeholder: "Not against a particular bill",
      }}
      interState={facts.interState}
      payment={{
        title: isReturn ? "Refund" : "Payment",
        field: "paid",
        word: paidLabel(kind),
        hint: isReturn ? "Leave blank to take it off what you owe them" : "Leave blank to owe the whole bill",
        placeholder: "0.00",
        value: state.paid,
        onAmount: (paid) => dispatch({ type: "paid", paid }),
        mode: state.mode,
        modes: PURCHASE_PAYMENT_MODES,
        onMode: (paymentMode) => dispatch({ type: "mode", mode: paymentMode }),
      }}
    >
      {strip !== null && (
        <div
          data-testid="balance-strip"
          className={cx(
            "flex items-center justify-between rounded-md px-3 py-2 text-[0.875rem] font-semibold",
            strip.tone === "caution" ? "bg-caution-soft text-caution" : "bg-success-soft text-success",
          )}
        >
          <span>{strip.label}</span>
          <span className="tabular-nums">{formatMoney(strip.amount)}</span>
        </div>
      )}
    </VoucherEditorForm>
  );
}

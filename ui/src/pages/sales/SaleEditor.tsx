import { useMemo, useReducer } from "react";
import { Badge } from "../../components/display";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { Field } from "../../components/form";
import { SegmentedControl } from "../../components/SegmentedControl";
import { VoucherEditorForm, type VoucherPartyWords } from "../../components/voucher/VoucherEditorParts";
import { useVoucherEditorPage, useVoucherEditorQuery, useVoucherEditorTotals } from "../../components/voucher/voucherEditorPage";
import { useVoucherEditorSubmit, type SavedTarget } from "../../components/voucher/voucherEditorSubmit";
import { formatMoney } from "../../lib/format";
import { NewCustomerDialog } from "../masters/quickCreate";
import {
  balanceBanner,
  buildSaleInput,
  correctedRates,
  creditExcess,
  customerRule,
  editorReducer,
  editorTitle,
  firstSaveProblem,
  initialEditorState,
  INVOICE_AGAINST,
  invoiceRates,
  invoiceStillOwes,
  isInterState,
  isRegular,
  mrpProblem,
  overLimitMessage,
  paidAmount,
  paymentModeOptions,
  receivedLabel,
  refundHint,
  stockWarnings,
  takenByProduct,
  type SaleEditorMode,
} from "./saleEditorRules";
import type { PriceTier, SaleDetail, SaleHeader, SaleInput } from "./types";

export type SaleEditorProps = {
  mode: SaleEditorMode;
  /** The voucher being corrected. */
  id?: number | null;
};

// A sale needs no customer: clearing the picker makes it a walk-in's.
const CUSTOMER: VoucherPartyWords = {
  label: "Customer",
  field: "customer",
  placeholder: "Walk-in customer",
  createLabel: "Add customer",
  clearTitle: "Walk-in customer",
};

const TIERS: ReadonlyArray<{ value: PriceTier; label: string }> = [
  { value: "retail", label: "Retail" },
  { value: "wholesale", label: "Wholesale" },
];

/** A saved sale opens in its own view; a return goes back to its list. */
function savedTarget(isReturn: boolean, saved: SaleDetail | null): SavedTarget {
  if (isReturn) return { to: "/sales/returns" };
  if (saved !== null && typeof saved.id === "number") return { to: "/sales/$id", params: { id: String(saved.id) } };
  return { to: "/sales" };
}

/** The editor of a sale or a sale return, new or corrected. */
export function SaleEditor({ mode, id = null }: SaleEditorProps) {
  const { kind, correcting } = mode;
  const [state, dispatch] = useReducer(editorReducer, undefined, () => initialEditorState());
  const page = useVoucherEditorPage("sale", { mode, id, state, dispatch }, INVOICE_AGAINST);
  const { editor, voucher, isReturn, party: customer, company } = page;
  const known = editor.known;

  // A credit note against an invoice settles what the invoice still owes before it refunds: the
  // invoice's other credit notes and what the customer owes in all tell how much that is.
  const againstInvoice = isReturn && state.invoiceId !== null;
  const returns = useVoucherEditorQuery<SaleHeader[]>(editor.name, page.commands.returns, { search: null }, againstInvoice);
  const outstanding = useVoucherEditorQuery<number>(
    editor.name,
    "customer_outstanding",
    { id: state.customerId },
    (!isReturn || againstInvoice) && state.customerId !== null,
  );
  const invoiceDetail = page.againstDetail;

  // ---- derived figures
  const regular = isRegular(company?.gst_registration);
  const interState = isInterState(company?.state_code, customer?.state_code);
  const credit = state.mode === "credit";

  const taxContext = useMemo(
    () => ({
      regular,
      corrected: voucher === null ? null : correctedRates(voucher.items),
      invoice: isReturn && invoiceDetail !== null ? invoiceRates(invoiceDetail.items) : null,
    }),
    [regular, voucher, isReturn, invoiceDetail],
  );
  const totals = useVoucherEditorTotals(state, known, taxContext, interState);
  const taken = useMemo(() => (voucher !== null && !isReturn ? takenByProduct(voucher.items) : null), [voucher, isReturn]);
  const warnings = useMemo(() => stockWarnings(state.rows, known, kind, taken), [state.rows, known, kind, taken]);

  const total = totals.ok ? totals.total : 0;
  const owed = againstInvoice
    ? invoiceStillOwes({ invoice: invoiceDetail, returns: returns.data, outstanding: outstanding.data, corrected: voucher })
    : 0;
  const paid = paidAmount(credit, state.received, total, owed);
  const productLines = state.rows.filter((row) => row.productId !== null).length;
  const excess = creditExcess({
    kind,
    customer: customer === null ? null : { id: customer.id, name: customer.name, credit_limit: customer.credit_limit },
    outstanding: outstanding.data,
    corrected: voucher,
    balance: total - paid,
  });
  const rule = state.submitted ? customerRule({ kind, credit, customerId: state.customerId, paid, total, productLines }) : null;

  // ---- saving
  const form = useVoucherEditorSubmit<SaleDetail | null, SaleInput>(page, {
    saved: { voucher: "Sale saved", return: "Sale return saved" },
    listPath: isReturn ? "/sales/returns" : "/sales",
    savedTo: (saved) => savedTarget(isReturn, saved),
    problem: () => firstSaveProblem({ kind, state, products: known, totals, owed }),
    input: () => buildSaleInput({ kind, state, products: known, total, owed }),
    // Past the credit limit the user is asked before the bill is sent.
    holds: excess !== null,
  });

  // ---- texts
  const subtitle = isReturn
    ? "Goods back from a customer — stock comes back, and their balance or refund is settled."
    : "Bill a customer — stock, tax and their balance update when you save.";
  let badge = null;
  if (regular) {
    if (interState) badge = <Badge tone="caution">Inter-state (IGST)</Badge>;
  } else {
    badge = <Badge tone="neutral">{company?.gst_registration === "composition" ? "Bill of Supply — no GST" : "Not GST registered — no GST"}</Badge>;
  }
  const receivedHint = credit
    ? isReturn
      ? "Nothing is paid back — it comes off their balance"
      : "Nothing is received on a credit sale"
    : ((isReturn ? refundHint(total, owed) : null) ?? "Leave blank for the full amount");
  const banner = balanceBanner(kind, paid, total);

  return (
    <VoucherEditorForm
      form={form}
      totals={totals}
      header={{ title: editorTitle(mode, correcting ? voucher : null), subtitle, badge, saveLabel: correcting ? "Save correction" : "Save" }}
      balance={banner === null ? null : { ...banner, tone: "caution" }}
      overlays={
        <ConfirmDialog
          open={form.confirming}
          onClose={form.closeConfirm}
          onConfirm={() => form.submit(true)}
          title="Over the credit limit"
          message={excess === null ? "" : overLimitMessage(customer?.name, excess)}
          confirmLabel="Save anyway"
          loading={form.saving}
        />
      }
      PartyDialog={NewCustomerDialog}
      party={CUSTOMER}
      partyCheck={{ required: credit, hint: credit ? "Required for a credit sale" : "Leave empty for walk-in", error: rule }}
      dateLabel="Invoice date"
      field={
        <Field label="Price tier">
          <SegmentedControl<PriceTier>
            label="Price tier"
            value={state.tier}
            onChange={(tier) => dispatch({ type: "tier", tier, products: known })}
            options={TIERS}
          />
        </Field>
      }
      against={{
        label: "Against invoice",
        hint: "Optional — the credit note names it, credits its GST rates and can't return more than it sold",
        placeholder: "Not against a particular invoice",
      }}
      lineChecks={{
        warningOf: (row) => warnings.get(row.key) ?? null,
        rateProblem: (row, product, ownTotal) => mrpProblem(row, product, ownTotal, kind),
      }}
      interState={interState}
      payment={{
        title: isReturn ? "Refund" : "Payment received",
        field: "received",
        word: receivedLabel(kind),
        hint: receivedHint,
        placeholder: credit ? "0.00" : formatMoney(paidAmount(false, "", total, owed), { withSymbol: false }),
        value: state.received,
        disabled: credit,
        onAmount: (received) => dispatch({ type: "received", received }),
        mode: state.mode,
        modes: paymentModeOptions(kind),
        onMode: (paymentMode) => dispatch({ type: "mode", mode: paymentMode }),
      }}
    >
      {banner !== null && (
        <div data-testid="balance-banner" className="flex items-center justify-between rounded-md bg-caution-soft px-3 py-2 text-[0.875rem] font-semibold text-caution">
          <span>{banner.label}</span>
          <span className="tabular-nums">{formatMoney(banner.amount)}</span>
        </div>
      )}
      {excess !== null && (
        <div role="status" className="flex items-center justify-between text-[0.8125rem] font-semibold text-critical">
          <span>{`Over credit limit (${formatMoney(excess.limit)})`}</span>
          <span className="tabular-nums">{formatMoney(excess.wouldOwe)}</span>
        </div>
      )}
    </VoucherEditorForm>
  );
}

import { useCallback, useMemo, useReducer, useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { X } from "lucide-react";
import { IconButton } from "../../components/Button";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { Badge, Card } from "../../components/display";
import { Field, TextInput } from "../../components/form";
import { Picker } from "../../components/Picker";
import { SegmentedControl } from "../../components/SegmentedControl";
import {
  AgainstVoucherField,
  VoucherEditorDiscounts,
  VoucherEditorHeader,
  VoucherEditorLines,
  VoucherNewItemDialog,
  VoucherPaymentCard,
} from "../../components/voucher/VoucherEditorParts";
import { VoucherEditorLayout } from "../../components/voucher/VoucherTotalBar";
import {
  partyOption,
  useStoredLines,
  useVoucherEditor,
  useVoucherEditorKeys,
  useVoucherEditorQuery,
  useVoucherEditorTotals,
  useVoucherSave,
} from "../../components/voucher/voucherEditorPage";
import type { CommandArgs } from "../../lib/bridge";
import { checkDate, checkMoney } from "../../lib/checks";
import { formatMoney, todayIso } from "../../lib/format";
import { toast } from "../../lib/toast";
import { NewCustomerDialog } from "../masters/quickCreate";
import type { Party } from "../masters/types";
import {
  balanceBanner,
  buildSaleInput,
  chosenInvoiceLabel,
  correctedRates,
  creditExcess,
  customerRule,
  editorReducer,
  editorTitle,
  firstSaveProblem,
  initialEditorState,
  invoiceChoices,
  invoiceOptionLabel,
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
  rupeesText,
  stockWarnings,
  takenByProduct,
  type SaleEditorMode,
} from "./saleEditorRules";
import type { PaymentMode, PriceTier, SaleDetail, SaleHeader, SaleInput } from "./types";

export type SaleEditorProps = {
  mode: SaleEditorMode;
  /** The voucher being corrected. */
  id?: number | null;
};

type Company = { state_code?: string | null; gst_registration?: string | null } | null;

const EDITOR = "sale-editor";

function useEditorQuery<T>(name: string, args: CommandArgs | undefined, enabled = true, keepPrevious = false) {
  return useVoucherEditorQuery<T>(EDITOR, name, args, enabled, keepPrevious);
}

function listFor(mode: SaleEditorMode): string {
  return mode.kind === "return" ? "/sales/returns" : "/sales";
}

/** The editor of a sale or a sale return, new or corrected. */
export function SaleEditor({ mode, id = null }: SaleEditorProps) {
  const navigate = useNavigate();
  const { kind, correcting } = mode;
  const isReturn = kind === "return";
  const [state, dispatch] = useReducer(editorReducer, undefined, () => initialEditorState());
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [customerDialog, setCustomerDialog] = useState<string | null>(null);
  const editor = useVoucherEditor(EDITOR, state, dispatch);
  const { alive, known } = editor;

  // ---- reads
  const customers = useEditorQuery<Party[]>("customers_list", { search: null });
  const company = useEditorQuery<Company>("company_get", undefined);
  const corrected = useEditorQuery<SaleDetail | null>("sales_get", { id }, correcting && id !== null);
  const sales = useEditorQuery<SaleHeader[]>("sales_list", { search: null }, isReturn);
  const invoice = useEditorQuery<SaleDetail | null>("sales_get", { id: state.invoiceId }, isReturn && state.invoiceId !== null);
  // A credit note against an invoice settles what the invoice still owes before it refunds: the
  // invoice's other credit notes and what the customer owes in all tell how much that is.
  const againstInvoice = isReturn && state.invoiceId !== null;
  const returns = useEditorQuery<SaleHeader[]>("sale_returns_list", { search: null }, againstInvoice);
  const outstanding = useEditorQuery<number>("customer_outstanding", { id: state.customerId }, (!isReturn || againstInvoice) && state.customerId !== null);

  const voucher = correcting ? (corrected.data ?? null) : null;
  const invoiceDetail = invoice.data !== undefined && invoice.data !== null && invoice.data.id === state.invoiceId ? invoice.data : null;

  // ---- loading stored lines
  useStoredLines({
    dispatch,
    alive,
    rows: state.rows,
    corrected: voucher,
    load: (stored) => dispatch({ type: "load", voucher: stored }),
    against: correcting ? null : invoiceDetail,
    fill: (against) => dispatch({ type: "fillFromInvoice", invoice: against }),
  });

  // ---- derived figures
  const customerList = customers.data ?? [];
  const customer = state.customerId === null ? null : (customerList.find((c) => c.id === state.customerId) ?? null);
  const regular = isRegular(company.data?.gst_registration);
  const interState = isInterState(company.data?.state_code, customer?.state_code);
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
  const balance = total - paid;
  const productLines = state.rows.filter((row) => row.productId !== null).length;
  const excess = creditExcess({
    kind,
    customer: customer === null ? null : { id: customer.id, name: customer.name, credit_limit: customer.credit_limit },
    outstanding: outstanding.data,
    corrected: voucher,
    balance,
  });
  const submitted = state.submitted;
  const rule = submitted ? customerRule({ kind, credit, customerId: state.customerId, paid, total, productLines }) : null;

  // ---- options
  const partyOptions = useMemo(
    () => customerList.filter((c) => c.is_active || c.id === state.customerId).map(partyOption),
    [customerList, state.customerId],
  );
  const invoiceList = useMemo(() => invoiceChoices(sales.data ?? [], state.customerId), [sales.data, state.customerId]);
  const invoiceOptions = useMemo(
    () =>
      invoiceList
        .filter((sale) => sale.id !== state.invoiceId)
        .map((sale) => ({ value: sale.id, label: invoiceOptionLabel(sale), sublabel: sale.customer_name ?? "Walk-in" })),
    [invoiceList, state.invoiceId],
  );
  const chosenInvoice = invoiceDetail ?? (sales.data ?? []).find((sale) => sale.id === state.invoiceId) ?? null;
  const chosenInvoiceOption = chosenInvoice === null ? null : { value: chosenInvoice.id, label: chosenInvoiceLabel(chosenInvoice) };

  const invoiceCustomerId = chosenInvoice?.customer_id;
  const chooseCustomer = (customerId: number | null) =>
    dispatch({ type: "customer", customerId, invoiceCustomerId: state.invoiceId === null ? undefined : invoiceCustomerId });

  // ---- saving
  const back = useCallback(() => void navigate({ to: listFor(mode) }), [navigate, mode]);
  // What was entered is saved now, so moving on asks nothing.
  const onSaved = (saved: SaleDetail | null) => {
    if (isReturn) {
      void navigate({ to: "/sales/returns", ignoreBlocker: true });
    } else if (saved !== null && typeof saved.id === "number") {
      void navigate({ to: "/sales/$id", params: { id: String(saved.id) }, ignoreBlocker: true });
    } else {
      void navigate({ to: "/sales", ignoreBlocker: true });
    }
  };
  const save = useVoucherSave<SaleDetail | null, SaleInput>({
    command: correcting ? "sales_revise" : isReturn ? "sale_returns_create" : "sales_create",
    list: isReturn ? "sale_returns_list" : "sales_list",
    get: "sales_get",
    correcting,
    successMessage: correcting ? "Corrected voucher saved" : isReturn ? "Sale return saved" : "Sale saved",
    alive,
    onSaved,
  });

  const attemptSave = (confirmed: boolean) => {
    if (save.isPending) return;
    setConfirmOpen(false);
    dispatch({ type: "submitted" });
    const problem = firstSaveProblem({ kind, state, products: known, totals, owed });
    if (problem !== null) {
      toast.error(problem.message);
      editor.focusProblem(problem.focus);
      return;
    }
    if (excess !== null && !confirmed) {
      setConfirmOpen(true);
      return;
    }
    const input = buildSaleInput({ kind, state, products: known, total, owed });
    save.mutate(correcting && id !== null ? { id, input } : { input });
  };
  useVoucherEditorKeys(EDITOR, () => attemptSave(false), back);

  // ---- texts
  const title = editorTitle(mode, correcting ? voucher : null);
  const subtitle = isReturn
    ? "Goods back from a customer — stock comes back, and their balance or refund is settled."
    : "Bill a customer — stock, tax and their balance update when you save.";
  let badge = null;
  if (regular) {
    if (interState) badge = <Badge tone="caution">Inter-state (IGST)</Badge>;
  } else {
    badge = <Badge tone="neutral">{company.data?.gst_registration === "composition" ? "Bill of Supply — no GST" : "Not GST registered — no GST"}</Badge>;
  }
  const saveLabel = correcting ? "Save correction" : "Save";
  const moneyLabel = `${receivedLabel(kind)} (₹)`;
  const receivedHint = credit
    ? isReturn
      ? "Nothing is paid back — it comes off their balance"
      : "Nothing is received on a credit sale"
    : ((isReturn ? refundHint(total, owed) : null) ?? "Leave blank for the full amount");
  const dateError = submitted ? checkDate(state.date, { label: "Invoice date" }) : null;
  const receivedError = submitted ? checkMoney(state.received, { label: receivedLabel(kind) }) : null;
  const banner = balanceBanner(kind, paid, total);

  return (
    <VoucherEditorLayout
      rootRef={editor.rootRef}
      testId={EDITOR}
      total={total}
      balance={banner === null ? null : { ...banner, tone: "caution" }}
      overlays={
        <>
          {editor.guard.dialog}
          <ConfirmDialog
            open={confirmOpen}
            onClose={() => setConfirmOpen(false)}
            onConfirm={() => attemptSave(true)}
            title="Over the credit limit"
            message={excess === null ? "" : overLimitMessage(customer?.name, excess)}
            confirmLabel="Save anyway"
            loading={save.isPending}
          />
          <NewCustomerDialog
            open={customerDialog !== null}
            name={customerDialog ?? ""}
            onClose={() => setCustomerDialog(null)}
            onCreated={(party) => chooseCustomer(party.id)}
          />
          <VoucherNewItemDialog editor={editor} />
        </>
      }
    >
      <VoucherEditorHeader
        title={title}
        subtitle={subtitle}
        badge={badge}
        saveLabel={saveLabel}
        saving={save.isPending}
        onBack={back}
        onSave={() => attemptSave(false)}
      />

      <Card className="grid grid-cols-1 gap-4 p-4 md:grid-cols-3">
        <Field
          label="Customer"
          required={credit}
          hint={credit ? "Required for a credit sale" : "Leave empty for walk-in"}
          error={rule}
        >
          <div className="flex items-center gap-1" data-field="customer">
            <div className="min-w-0 flex-1">
              <Picker<number>
                aria-label="Customer"
                value={state.customerId}
                options={partyOptions}
                selectedOption={customer === null ? null : partyOption(customer)}
                placeholder="Walk-in customer"
                invalid={rule !== null}
                onCreate={(name) => setCustomerDialog(name)}
                createLabel="Add customer"
                onChange={(customerId) => chooseCustomer(customerId)}
              />
            </div>
            {state.customerId !== null && <IconButton icon={X} title="Walk-in customer" size="sm" onClick={() => chooseCustomer(null)} />}
          </div>
        </Field>
        <Field label="Invoice date" required error={dateError}>
          <TextInput
            data-field="date"
            type="date"
            max={todayIso()}
            value={state.date}
            onChange={(event) => dispatch({ type: "date", date: event.target.value })}
          />
        </Field>
        <Field label="Price tier">
          <SegmentedControl<PriceTier>
            label="Price tier"
            value={state.tier}
            onChange={(tier) => dispatch({ type: "tier", tier, products: known })}
            options={[
              { value: "retail", label: "Retail" },
              { value: "wholesale", label: "Wholesale" },
            ]}
          />
        </Field>
        {isReturn && (
          <AgainstVoucherField
            label="Against invoice"
            hint="Optional — the credit note names it, credits its GST rates and can't return more than it sold"
            placeholder="Not against a particular invoice"
            value={state.invoiceId}
            options={invoiceOptions}
            selectedOption={chosenInvoiceOption}
            onChange={(invoiceId) => {
              const chosen = (sales.data ?? []).find((sale) => sale.id === invoiceId);
              if (chosen !== undefined) dispatch({ type: "invoice", invoice: chosen });
            }}
            onClear={() => dispatch({ type: "invoice", invoice: null })}
          />
        )}
      </Card>

      <VoucherEditorLines
        editor={editor}
        state={state}
        own={totals.own}
        dispatch={dispatch}
        warningOf={(row) => warnings.get(row.key) ?? null}
        rateProblem={(row, product, ownTotal) => mrpProblem(row, product, ownTotal, kind)}
      />

      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <VoucherPaymentCard<PaymentMode>
          title={isReturn ? "Refund" : "Payment received"}
          amount={{
            field: "received",
            label: moneyLabel,
            hint: receivedHint,
            error: receivedError,
            placeholder: credit ? "0.00" : formatMoney(paidAmount(false, "", total, owed), { withSymbol: false }),
            value: state.received,
            disabled: credit,
            onChange: (received) => dispatch({ type: "received", received }),
            onExact: () => dispatch({ type: "received", received: rupeesText(total) }),
          }}
          mode={{
            value: state.mode,
            options: paymentModeOptions(kind),
            onChange: (paymentMode) => dispatch({ type: "mode", mode: paymentMode }),
          }}
        />
        <VoucherEditorDiscounts editor={editor} state={state} totals={totals} interState={interState}>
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
        </VoucherEditorDiscounts>
      </div>
    </VoucherEditorLayout>
  );
}

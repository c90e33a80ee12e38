import { useCallback, useMemo, useReducer, useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { Badge, Card } from "../../components/display";
import { Field, TextInput } from "../../components/form";
import { Picker } from "../../components/Picker";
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
import { cx } from "../../lib/cx";
import { formatMoney, todayIso } from "../../lib/format";
import { toast } from "../../lib/toast";
import { rupeesText } from "../../lib/voucher/editorRows";
import { NewSupplierDialog } from "../masters/quickCreate";
import type { Party } from "../masters/types";
import {
  BILL_NO_MAX,
  NO_GSTIN_HINT,
  PURCHASE_DATE_LABEL,
  PURCHASE_PAYMENT_MODES,
  balanceStrip,
  billChoices,
  billOption,
  buildPurchaseInput,
  chosenBillLabel,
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
import type { PurchaseDetail, PurchaseHeader, PurchaseInput, PurchasePaymentMode } from "./types";

export type PurchaseEditorProps = {
  mode: PurchaseEditorMode;
  /** The voucher being corrected. */
  id?: number | null;
};

type Company = { state_code?: string | null } | null;

const EDITOR = "purchase-editor";

function useEditorQuery<T>(name: string, args: CommandArgs | undefined, enabled = true, keepPrevious = false) {
  return useVoucherEditorQuery<T>(EDITOR, name, args, enabled, keepPrevious);
}

/** The editor of a purchase bill or a debit note, new or corrected. */
export function PurchaseEditor({ mode, id = null }: PurchaseEditorProps) {
  const navigate = useNavigate();
  const { kind, correcting } = mode;
  const isReturn = kind === "return";
  const [state, dispatch] = useReducer(purchaseEditorReducer, undefined, () => initialPurchaseState());
  const [supplierDialog, setSupplierDialog] = useState<string | null>(null);
  const editor = useVoucherEditor(EDITOR, state, dispatch);
  const { alive, known } = editor;

  // ---- reads
  const suppliers = useEditorQuery<Party[]>("suppliers_list", { search: null });
  const company = useEditorQuery<Company>("company_get", undefined);
  const corrected = useEditorQuery<PurchaseDetail | null>("purchases_get", { id }, correcting && id !== null);
  const bills = useEditorQuery<PurchaseHeader[]>("purchases_list", { search: null }, isReturn);
  const bill = useEditorQuery<PurchaseDetail | null>("purchases_get", { id: state.againstId }, isReturn && state.againstId !== null);

  const voucher = correcting ? (corrected.data ?? null) : null;
  const billDetail = bill.data !== undefined && bill.data !== null && bill.data.id === state.againstId ? bill.data : null;

  // ---- loading stored lines
  useStoredLines({
    dispatch,
    alive,
    rows: state.rows,
    corrected: voucher,
    load: (stored) => dispatch({ type: "load", voucher: stored }),
    against: correcting ? null : billDetail,
    fill: (against) => dispatch({ type: "fillFromBill", bill: against }),
  });

  // ---- derived figures
  const supplierList = suppliers.data ?? [];
  const supplier = state.supplierId === null ? null : (supplierList.find((s) => s.id === state.supplierId) ?? null);
  const facts = supplierFacts(supplier, company.data?.state_code);

  const taxContext = useMemo(
    () => purchaseTaxContext({ chargesGst: facts.chargesGst, corrected: voucher, bill: isReturn ? billDetail : null }),
    [facts.chargesGst, voucher, isReturn, billDetail],
  );
  const totals = useVoucherEditorTotals(state, known, taxContext, facts.interState);
  const total = totals.ok ? totals.total : 0;
  const submitted = state.submitted;

  // ---- options
  const partyOptions = useMemo(
    () => supplierList.filter((s) => s.is_active || s.id === state.supplierId).map(partyOption),
    [supplierList, state.supplierId],
  );
  // The chosen bill is left out, so the box shows it by its own shorter label.
  const billOptions = useMemo(
    () => billChoices(bills.data ?? [], state.supplierId).flatMap((b) => (b.id === state.againstId ? [] : [billOption(b)])),
    [bills.data, state.supplierId, state.againstId],
  );
  const chosenBill = billDetail ?? (bills.data ?? []).find((b) => b.id === state.againstId) ?? null;
  const chosenBillOption = chosenBill === null ? null : { value: chosenBill.id, label: chosenBillLabel(chosenBill) };

  const billSupplierId = chosenBill?.supplier_id;
  const chooseSupplier = (supplierId: number | null) =>
    dispatch({ type: "supplier", supplierId, billSupplierId: state.againstId === null ? undefined : billSupplierId });

  // ---- saving
  const listPath = purchaseListPath(kind);
  const back = useCallback(() => void navigate({ to: listPath }), [navigate, listPath]);
  const save = useVoucherSave<PurchaseDetail | null, PurchaseInput>({
    command: correcting ? "purchases_revise" : isReturn ? "purchase_returns_create" : "purchases_create",
    list: isReturn ? "purchase_returns_list" : "purchases_list",
    get: "purchases_get",
    correcting,
    successMessage: correcting ? "Corrected voucher saved" : isReturn ? "Purchase return saved" : "Purchase saved",
    alive,
    // What was entered is saved now, so moving on asks nothing.
    onSaved: () => void navigate({ to: listPath, ignoreBlocker: true }),
  });

  const attemptSave = () => {
    if (save.isPending) return;
    dispatch({ type: "submitted" });
    const problem = firstPurchaseProblem({ kind, state, products: known, totals });
    if (problem !== null) {
      toast.error(problem.message);
      editor.focusProblem(problem.focus);
      return;
    }
    const input = buildPurchaseInput({ kind, state, products: known });
    save.mutate(correcting && id !== null ? { id, input } : { input });
  };
  useVoucherEditorKeys(EDITOR, attemptSave, back);

  // ---- texts
  const title = purchaseEditorTitle(mode);
  const subtitle = isReturn
    ? "Goods back to a supplier — stock goes out, and their balance or refund is settled."
    : "Record a supplier bill — stock and average cost update when you save.";
  const badge = facts.badge === null ? null : <Badge tone={facts.badge.tone}>{facts.badge.text}</Badge>;
  const moneyLabel = `${paidLabel(kind)} (₹)`;
  const paidHint = isReturn ? "Leave blank to take it off what you owe them" : "Leave blank to owe the whole bill";
  const supplierError = submitted && state.supplierId === null ? "Select a supplier" : null;
  const dateError = submitted ? checkDate(state.date, { label: PURCHASE_DATE_LABEL }) : null;
  const paidError = submitted ? checkMoney(state.paid, { label: paidLabel(kind) }) : null;
  const strip = balanceStrip(kind, purchasePaid(state.paid), total);

  return (
    <VoucherEditorLayout
      rootRef={editor.rootRef}
      testId={EDITOR}
      total={total}
      balance={strip}
      overlays={
        <>
          {editor.guard.dialog}
          <NewSupplierDialog
            open={supplierDialog !== null}
            name={supplierDialog ?? ""}
            onClose={() => setSupplierDialog(null)}
            onCreated={(party) => chooseSupplier(party.id)}
          />
          <VoucherNewItemDialog editor={editor} />
        </>
      }
    >
      <VoucherEditorHeader title={title} subtitle={subtitle} badge={badge} saving={save.isPending} onBack={back} onSave={attemptSave} />

      <Card className="grid grid-cols-1 gap-4 p-4 md:grid-cols-3">
        <Field label="Supplier" required error={supplierError} hint={facts.noGstinHint ? NO_GSTIN_HINT : undefined}>
          <div data-field="supplier">
            <Picker<number>
              aria-label="Supplier"
              value={state.supplierId}
              options={partyOptions}
              selectedOption={supplier === null ? null : partyOption(supplier)}
              placeholder="Select supplier…"
              invalid={supplierError !== null}
              onCreate={(name) => setSupplierDialog(name)}
              createLabel="Add supplier"
              onChange={(supplierId) => chooseSupplier(supplierId)}
            />
          </div>
        </Field>
        <Field label={PURCHASE_DATE_LABEL} required error={dateError}>
          <TextInput
            data-field="date"
            type="date"
            max={todayIso()}
            value={state.date}
            invalid={dateError !== null}
            onChange={(event) => dispatch({ type: "date", date: event.target.value })}
          />
        </Field>
        <Field label="Supplier bill no.">
          <TextInput
            data-field="billNo"
            placeholder="Optional"
            maxLength={BILL_NO_MAX}
            value={state.billNo}
            onChange={(event) => dispatch({ type: "billNo", billNo: event.target.value })}
          />
        </Field>
        {isReturn && (
          <AgainstVoucherField
            label="Against bill"
            hint="Optional — the debit note names it, reverses its GST rates and can't send back more than it brought in"
            placeholder="Not against a particular bill"
            value={state.againstId}
            options={billOptions}
            selectedOption={chosenBillOption}
            onChange={(billId) => {
              const chosen = (bills.data ?? []).find((b) => b.id === billId);
              if (chosen !== undefined) dispatch({ type: "against", bill: chosen });
            }}
            onClear={() => dispatch({ type: "against", bill: null })}
          />
        )}
      </Card>

      <VoucherEditorLines editor={editor} state={state} own={totals.own} dispatch={dispatch} />

      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <VoucherPaymentCard<PurchasePaymentMode>
          title={isReturn ? "Refund" : "Payment"}
          amount={{
            field: "paid",
            label: moneyLabel,
            hint: paidHint,
            error: paidError,
            placeholder: "0.00",
            value: state.paid,
            invalid: paidError !== null,
            onChange: (paid) => dispatch({ type: "paid", paid }),
            onExact: () => dispatch({ type: "paid", paid: rupeesText(total) }),
          }}
          mode={{
            value: state.mode,
            options: PURCHASE_PAYMENT_MODES,
            onChange: (paymentMode) => dispatch({ type: "mode", mode: paymentMode }),
          }}
        />
        <VoucherEditorDiscounts editor={editor} state={state} totals={totals} interState={facts.interState}>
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
        </VoucherEditorDiscounts>
      </div>
    </VoucherEditorLayout>
  );
}

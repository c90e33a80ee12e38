import { useRef, useState } from "react";
import { Undo2 } from "lucide-react";
import { IconButton } from "../../components/Button";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { Dialog } from "../../components/Dialog";
import { DateInput, Field } from "../../components/form";
import { Spinner } from "../../components/Spinner";
import { useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { cx } from "../../lib/cx";
import { formatDate, formatMoney, formatQuantity } from "../../lib/format";
import { ledgerArgs, movementLabel, REVERSE_INVALIDATES } from "./stockRules";
import { stockLedgerSchema, type StockLedgerRow } from "./types";

export type LedgerProduct = { id: number; name: string };

export type LedgerDialogProps = {
  /** The product whose ledger is open; none keeps the dialog closed. */
  product: LedgerProduct | null;
  onClose: () => void;
};

const HEADERS = ["Date", "Type", "In", "Out", "Balance", "Rate", "Reason", ""] as const;
const NUMERIC_FROM = 2;
const NUMERIC_TO = 5;

function quantityOrDash(thousandths: number): string {
  return thousandths === 0 ? "—" : formatQuantity(thousandths);
}

function LedgerLine({ row, onReverse }: { row: StockLedgerRow; onReverse: (row: StockLedgerRow) => void }) {
  const opening = row.movement_type === "opening_balance";
  const number = "px-3 py-2 text-right tabular-nums";
  return (
    <tr data-movement-type={row.movement_type} className={cx("border-b border-stroke/70", opening && "bg-hover font-medium")}>
      <td className="whitespace-nowrap px-3 py-2">{formatDate(row.doc_date)}</td>
      <td className="whitespace-nowrap px-3 py-2">{movementLabel(row.movement_type)}</td>
      <td className={number}>{quantityOrDash(row.quantity_in)}</td>
      <td className={number}>{quantityOrDash(row.quantity_out)}</td>
      <td className={number}>{formatQuantity(row.balance_quantity)}</td>
      <td className={number}>{formatMoney(row.rate)}</td>
      <td className="max-w-0 truncate px-3 py-2" title={row.notes ?? undefined}>
        {row.notes ?? ""}
      </td>
      <td className="px-1 py-0.5 text-right">
        {row.reversible && <IconButton icon={Undo2} title="Reverse this adjustment" size="sm" onClick={() => onReverse(row)} />}
      </td>
    </tr>
  );
}

function LedgerTable({ rows, onReverse }: { rows: readonly StockLedgerRow[]; onReverse: (row: StockLedgerRow) => void }) {
  return (
    <table className="w-full table-fixed border-collapse text-[0.875rem]" data-testid="ledger-table">
      <colgroup>
        <col className="w-[7rem]" />
        <col className="w-[8.75rem]" />
        <col className="w-[4.75rem]" />
        <col className="w-[4.75rem]" />
        <col className="w-[5.75rem]" />
        <col className="w-[7rem]" />
        <col />
        <col className="w-11" />
      </colgroup>
      <thead className="sticky top-0 z-[1] bg-surface-2">
        <tr className="border-b border-stroke">
          {HEADERS.map((header, index) => (
            <th
              key={`${header}-${index}`}
              scope="col"
              className={cx(
                "h-9 px-3 text-left text-[0.75rem] font-bold uppercase tracking-[0.04em] text-muted",
                index >= NUMERIC_FROM && index <= NUMERIC_TO && "text-right",
              )}
            >
              {header}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.length === 0 ? (
          <tr>
            <td colSpan={HEADERS.length} className="px-3 py-10 text-center text-muted">
              No movements in this period
            </td>
          </tr>
        ) : (
          rows.map((row) => <LedgerLine key={`${row.movement_type}-${row.id}`} row={row} onReverse={onReverse} />)
        )}
      </tbody>
    </table>
  );
}

/**
 * One product's movements with their running balance. It stays mounted while the stock page is
 * open, so the period chosen for one product is still set when the next one is opened.
 */
export function LedgerDialog({ product, onClose }: LedgerDialogProps) {
  const [from, setFrom] = useState("");
  const [to, setTo] = useState("");
  const [reversing, setReversing] = useState<StockLedgerRow | null>(null);
  // The ledger is opened to be read: the lines take the focus, so the arrow keys scroll them.
  const lines = useRef<HTMLDivElement>(null);
  const ledger = useCheckedCommandQuery("stock_ledger", stockLedgerSchema, ledgerArgs(product?.id ?? 0, from, to), {
    enabled: product !== null,
  });
  const reverse = useCommandMutation<unknown, { movement_id: number }>("stock_adjust_reverse", {
    invalidates: REVERSE_INVALIDATES,
    successMessage: "Adjustment reversed",
    onSuccess: () => setReversing(null),
  });

  const loading = ledger.isPending && ledger.fetchStatus !== "idle";
  return (
    <>
      <Dialog open={product !== null} onClose={onClose} title={`Ledger — ${product?.name ?? ""}`} size="xl" initialFocusRef={lines}>
        <div className="mb-3 flex gap-3">
          <Field label="From" className="w-[11rem]">
            <DateInput unreadable="blank" value={from} onChange={(event) => setFrom(event.target.value)} />
          </Field>
          <Field label="To" className="w-[11rem]">
            <DateInput unreadable="blank" value={to} onChange={(event) => setTo(event.target.value)} />
          </Field>
        </div>
        <div
          ref={lines}
          tabIndex={-1}
          aria-label="Movements"
          className="max-h-[60vh] overflow-auto rounded-md border border-stroke outline-none focus-visible:shadow-[0_0_0_2px_var(--fv-focus)]"
        >
          {loading ? (
            <div className="flex min-h-48 items-center justify-center">
              <Spinner size={36} />
            </div>
          ) : (
            <LedgerTable rows={ledger.data ?? []} onReverse={setReversing} />
          )}
        </div>
      </Dialog>
      <ConfirmDialog
        open={reversing !== null}
        onClose={() => setReversing(null)}
        onConfirm={() => {
          if (reversing !== null) {
            reverse.mutate({ movement_id: reversing.id });
          }
        }}
        title="Reverse this adjustment?"
        message="An equal and opposite adjustment is added on the same date, so the ledger keeps both."
        confirmLabel="Reverse"
        loading={reverse.isPending}
      />
    </>
  );
}

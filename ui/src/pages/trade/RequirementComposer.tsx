import { memo, useCallback, useMemo, useRef, useState } from "react";
import { Send } from "lucide-react";
import { Button } from "../../components/Button";
import { Card } from "../../components/display";
import { Field, NumberInput, Select, TextInput } from "../../components/form";
import { useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { useServiceInBuild } from "../../lib/diagnostics";
import { formatQuantity } from "../../lib/format";
import { toast } from "../../lib/toast";
import { stockSummarySchema, type StockSummaryRow } from "../stock/types";
import {
  composerRows,
  offeredWholesalers,
  orderQuantityIssue,
  requirementArgs,
  selectedCount,
  selectedText,
  sendProblem,
  TRADE_QUERIES,
  type OrderQuantities,
} from "./tradeRules";
import { tradePartnersSchema } from "./types";

const TABLE_COLUMNS = "grid grid-cols-[minmax(0,1fr)_110px_110px_120px] items-center gap-3";

/** A requirement for what is running low, to one linked wholesaler. */
export function RequirementComposer() {
  const partners = useCheckedCommandQuery("trade_partners", tradePartnersSchema);
  const summary = useCheckedCommandQuery("stock_summary", stockSummarySchema, { search: null });
  const [partnerId, setPartnerId] = useState<number | null>(null);
  const [note, setNote] = useState("");
  const [quantities, setQuantities] = useState<OrderQuantities>({});
  const table = useRef<HTMLElement>(null);

  const wholesalers = useMemo(() => offeredWholesalers(partners.data), [partners.data]);
  const rows = useMemo(() => composerRows(summary.data), [summary.data]);
  // A wholesaler that is no longer offered (the link was blocked meanwhile) is no choice.
  const chosen = partnerId !== null && wholesalers.some((partner) => partner.id === partnerId) ? partnerId : null;

  const inBuild = useServiceInBuild("trade") !== false;
  const send = useCommandMutation("trade_send_requirement", {
    invalidates: TRADE_QUERIES,
    successMessage: "Requirement sent",
    onSuccess: () => setQuantities({}),
  });
  const setQuantity = useCallback((productId: number, text: string) => {
    setQuantities((current) => ({ ...current, [productId]: text }));
  }, []);

  if (wholesalers.length === 0) {
    return (
      <Card className="p-6 text-center text-[0.875rem] text-muted">
        No linked wholesaler yet. Add one on the <strong className="text-fg">Partners</strong> tab.
      </Card>
    );
  }

  const onSend = () => {
    const problem = sendProblem(chosen, rows, quantities);
    if (problem !== null) {
      toast.error(problem.message);
      if (problem.productId !== undefined) {
        table.current?.querySelector<HTMLInputElement>(`input[data-product="${problem.productId}"]`)?.focus();
      }
      return;
    }
    if (chosen !== null) send.mutate(requirementArgs(chosen, note, rows, quantities));
  };

  return (
    <div className="flex flex-col gap-3">
      <Card className="grid grid-cols-1 gap-4 p-4 sm:grid-cols-2">
        <Field label="Send to">
          <Select value={chosen === null ? "" : String(chosen)} onChange={(event) => setPartnerId(event.target.value === "" ? null : Number(event.target.value))}>
            <option value="">— Choose a wholesaler —</option>
            {wholesalers.map((partner) => (
              <option key={partner.id} value={String(partner.id)}>
                {partner.name}
              </option>
            ))}
          </Select>
        </Field>
        <Field label="Note" hint="Optional — delivery timing, part quantities…">
          <TextInput value={note} placeholder="Optional" onChange={(event) => setNote(event.target.value)} />
        </Field>
      </Card>
      <Card ref={table} data-testid="requirement-table">
        <div className={`${TABLE_COLUMNS} border-b border-stroke px-4 py-2 text-[0.75rem] font-semibold text-muted`}>
          <span>Item at or below reorder level</span>
          <span className="text-right">On hand</span>
          <span className="text-right">Reorder at</span>
          <span className="text-right">Order qty</span>
        </div>
        {rows.length === 0 ? (
          <p className="px-4 py-6 text-center text-[0.875rem] text-muted">
            Nothing is below its reorder level. Set reorder levels on your products to have this list fill itself.
          </p>
        ) : (
          <div className="divide-y divide-stroke/70">
            {rows.map((row) => (
              <ComposerRow key={row.product_id} row={row} text={quantities[row.product_id] ?? ""} onChange={setQuantity} />
            ))}
          </div>
        )}
      </Card>
      <div className="flex items-center justify-end gap-3">
        <span data-testid="selected-count" className="text-[0.875rem] text-muted">
          {selectedText(selectedCount(rows, quantities))}
        </span>
        <Button variant="accent" icon={Send} loading={send.isPending} disabled={!inBuild} onClick={onSend}>
          {send.isPending ? "Sending…" : "Send requirement"}
        </Button>
      </div>
    </div>
  );
}

type ComposerRowProps = { row: StockSummaryRow; text: string; onChange: (productId: number, text: string) => void };

const ComposerRow = memo(function ComposerRow({ row, text, onChange }: ComposerRowProps) {
  return (
    <div data-testid="requirement-row" className={`${TABLE_COLUMNS} px-4 py-1.5 text-[0.875rem]`}>
      <span className="min-w-0 truncate">
        {row.name}
        {row.sku !== null && row.sku !== "" && <span className="ml-2 text-[0.75rem] text-muted">{row.sku}</span>}
      </span>
      <span className="text-right tabular-nums text-caution">{formatQuantity(row.quantity_on_hand)}</span>
      <span className="text-right tabular-nums text-muted">{formatQuantity(row.reorder_level)}</span>
      <NumberInput
        aria-label={`Order qty for ${row.name}`}
        data-product={row.product_id}
        placeholder="0"
        value={text}
        invalid={orderQuantityIssue(text) !== null}
        onChange={(event) => onChange(row.product_id, event.target.value)}
      />
    </div>
  );
});

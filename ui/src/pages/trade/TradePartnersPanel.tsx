import { memo, useState } from "react";
import { Check, Link2, X } from "lucide-react";
import { Button } from "../../components/Button";
import { Badge, Card } from "../../components/display";
import { Field, Select, TextInput } from "../../components/form";
import { Spinner } from "../../components/Spinner";
import { useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { useServiceInBuild } from "../../lib/diagnostics";
import {
  cleanComputerId,
  computerIdError,
  directionText,
  isComputerId,
  partnerState,
  partnerTone,
  supplierFromValue,
  supplierValue,
  TRADE_QUERIES,
} from "./tradeRules";
import { tradePartnersSchema, tradeSuppliersSchema, type TradePartner } from "./types";

type Supplier = { id: number; name: string };
type Respond = (args: { remoteLinkId: string; action: "accept" | "decline" }) => void;
type LinkSupplier = (args: { partnerId: number; supplierId: number | null }) => void;

/** Adding a wholesaler by Computer ID, answering link requests, and where each one's bills post. */
export function TradePartnersPanel() {
  const inBuild = useServiceInBuild("trade") !== false;
  const partners = useCheckedCommandQuery("trade_partners", tradePartnersSchema);
  const suppliers = useCheckedCommandQuery("suppliers_list", tradeSuppliersSchema, { search: null });
  const [computerId, setComputerId] = useState("");
  const request = useCommandMutation("trade_request_link", {
    invalidates: TRADE_QUERIES,
    successMessage: "Request sent — they must accept before anything can be exchanged",
    onSuccess: () => setComputerId(""),
  });
  const respond = useCommandMutation("trade_respond", { invalidates: TRADE_QUERIES });
  const link = useCommandMutation("trade_link_supplier", { invalidates: TRADE_QUERIES, successMessage: "Ledger linked" });

  const error = computerIdError(computerId);
  const list = partners.data ?? [];
  return (
    <div className="flex flex-col gap-3">
      <Card className="flex items-start gap-3 p-4">
        <Field
          className="flex-1"
          label="Add a wholesaler by Computer ID"
          hint="Ask them to copy it from Reports & Tools → About in their Ferovanta"
          error={error}
        >
          <TextInput
            className="font-mono text-[0.8125rem]"
            placeholder="64-character Computer ID"
            spellCheck={false}
            autoComplete="off"
            value={computerId}
            onChange={(event) => setComputerId(cleanComputerId(event.target.value))}
          />
        </Field>
        <Button
          className="mt-[1.375rem]"
          variant="accent"
          icon={Link2}
          loading={request.isPending}
          disabled={!inBuild || !isComputerId(computerId)}
          onClick={() => request.mutate({ computerId })}
        >
          {request.isPending ? "Sending…" : "Send request"}
        </Button>
      </Card>
      {partners.isPending ? (
        <div className="flex justify-center py-10">
          <Spinner size={28} />
        </div>
      ) : list.length === 0 ? (
        <Card className="p-6 text-center text-[0.875rem] text-muted">No trading partners yet. Add your wholesaler above using their Computer ID.</Card>
      ) : (
        list.map((partner) => (
          <PartnerCard
            key={partner.id}
            partner={partner}
            suppliers={suppliers.data ?? NO_SUPPLIERS}
            onRespond={respond.mutate}
            onLink={link.mutate}
          />
        ))
      )}
    </div>
  );
}

const NO_SUPPLIERS: readonly Supplier[] = [];

type PartnerCardProps = { partner: TradePartner; suppliers: readonly Supplier[]; onRespond: Respond; onLink: LinkSupplier };

const PartnerCard = memo(function PartnerCard({ partner, suppliers, onRespond, onLink }: PartnerCardProps) {
  const state = partnerState(partner);
  return (
    <Card data-testid="partner-card" className="px-4 py-3">
      <div className="flex items-center gap-4">
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-2">
            <span className="truncate font-semibold">{partner.name}</span>
            <Badge tone={partnerTone(partner.status)}>{partner.status}</Badge>
            <span className="text-[0.8125rem] text-muted">{directionText(partner.direction)}</span>
          </div>
          <p className="mt-0.5 truncate font-mono text-[0.75rem] text-muted">{partner.org_id}</p>
        </div>
        {state === "waiting" && <span className="text-[0.8125rem] text-muted">Waiting for them to accept</span>}
        {state === "respond" && (
          <div className="flex gap-2">
            <Button size="sm" icon={Check} onClick={() => onRespond({ remoteLinkId: partner.remote_link_id, action: "accept" })}>
              Accept
            </Button>
            <Button size="sm" variant="subtle" icon={X} onClick={() => onRespond({ remoteLinkId: partner.remote_link_id, action: "decline" })}>
              Decline
            </Button>
          </div>
        )}
      </div>
      {state === "ledger" && (
        <div className="mt-3 border-t border-stroke pt-3">
          <Field label="Post their invoices against" hint="The supplier ledger their bills belong to, so nothing posts to a duplicate account">
            <Select
              className="max-w-sm"
              value={supplierValue(partner.supplier_id)}
              onChange={(event) => onLink({ partnerId: partner.id, supplierId: supplierFromValue(event.target.value) })}
            >
              <option value="">— Not linked —</option>
              {suppliers.map((supplier) => (
                <option key={supplier.id} value={String(supplier.id)}>
                  {supplier.name}
                </option>
              ))}
            </Select>
          </Field>
        </div>
      )}
    </Card>
  );
});

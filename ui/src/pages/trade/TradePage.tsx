import { RefreshCw } from "lucide-react";
import { Button } from "../../components/Button";
import { PageHeader } from "../../components/display";
import { MessageBar } from "../../components/MessageBar";
import { Tabs } from "../../components/Tabs";
import { useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { NOT_IN_THIS_BUILD, useServiceInBuild } from "../../lib/diagnostics";
import { toast } from "../../lib/toast";
import { RequirementComposer } from "./RequirementComposer";
import { SentDocuments } from "./SentDocuments";
import { TradeInbox } from "./TradeInbox";
import { TradePartnersPanel } from "./TradePartnersPanel";
import { INBOUND, inboxLabel, syncMessage, TRADE_QUERIES } from "./tradeRules";
import { partnerDocumentsSchema, type SyncSummary } from "./types";

/**
 * The trade network in one page. Every panel stays mounted, so the stock summary and the supplier
 * list load as the page opens; nothing reaches the relay until the user asks.
 */
export function TradePage() {
  const inBuild = useServiceInBuild("trade") !== false;
  const inbound = useCheckedCommandQuery("trade_documents", partnerDocumentsSchema, INBOUND);
  const sync = useCommandMutation<SyncSummary, void>("trade_sync", {
    invalidates: TRADE_QUERIES,
    onSuccess: (summary) => toast.success(syncMessage(summary)),
  });

  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col">
      <PageHeader
        title="Trade network"
        subtitle="Send your wholesaler what you are running short of, and post their invoice without typing it again."
      >
        <Button icon={RefreshCw} loading={sync.isPending} disabled={!inBuild} onClick={() => sync.mutate()}>
          {sync.isPending ? "Checking…" : "Check for updates"}
        </Button>
      </PageHeader>
      {!inBuild && (
        <MessageBar className="mb-3" title={NOT_IN_THIS_BUILD}>
          This build has no address for the trade network, so nothing can be sent or received.
        </MessageBar>
      )}
      <Tabs
        label="Trade network"
        tabs={[
          { id: "inbox", label: inboxLabel(inbound.data), content: <TradeInbox /> },
          { id: "send", label: "Send requirement", content: <RequirementComposer /> },
          { id: "partners", label: "Partners", content: <TradePartnersPanel /> },
          { id: "sent", label: "Sent", content: <SentDocuments /> },
        ]}
      />
    </div>
  );
}

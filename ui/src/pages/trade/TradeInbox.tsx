import { memo, useCallback, useState } from "react";
import { Inbox } from "lucide-react";
import { Button } from "../../components/Button";
import { Badge, Card } from "../../components/display";
import { Spinner } from "../../components/Spinner";
import { useCheckedCommandQuery } from "../../lib/commandQuery";
import { useServiceInBuild } from "../../lib/diagnostics";
import { InvoiceReview } from "./InvoiceReview";
import { canReview, documentReference, documentTone, INBOUND, postedText } from "./tradeRules";
import { partnerDocumentsSchema, type PartnerDocument } from "./types";

/** What partners sent, in the order the core lists it; one invoice is reviewed at a time. */
export function TradeInbox() {
  const inBuild = useServiceInBuild("trade") !== false;
  const documents = useCheckedCommandQuery("trade_documents", partnerDocumentsSchema, INBOUND);
  const [open, setOpen] = useState<number | null>(null);
  const toggle = useCallback((id: number) => setOpen((current) => (current === id ? null : id)), []);
  const close = useCallback(() => setOpen(null), []);

  if (documents.isPending) {
    return (
      <div className="flex justify-center py-10">
        <Spinner size={28} />
      </div>
    );
  }
  const list = documents.data ?? [];
  if (list.length === 0) {
    return (
      <Card className="flex flex-col items-center gap-3 px-6 py-10 text-center">
        <span className="inline-flex size-12 items-center justify-center rounded-full bg-accent-soft text-accent-text">
          <Inbox size={24} aria-hidden={true} />
        </span>
        {inBuild ? (
          <p className="text-[0.875rem] text-muted">
            Nothing waiting. Press <strong className="text-fg">Check for updates</strong> to look again.
          </p>
        ) : (
          <p className="text-[0.875rem] text-muted">Nothing waiting.</p>
        )}
      </Card>
    );
  }
  return (
    <div className="flex flex-col gap-2" data-testid="trade-inbox">
      {list.map((document) => (
        <InboxCard key={document.id} document={document} reviewing={open === document.id} onReview={toggle} onClose={close} />
      ))}
    </div>
  );
}

type InboxCardProps = {
  document: PartnerDocument;
  reviewing: boolean;
  onReview: (id: number) => void;
  onClose: () => void;
};

const InboxCard = memo(function InboxCard({ document, reviewing, onReview, onClose }: InboxCardProps) {
  const posted = postedText(document);
  return (
    <Card data-testid="inbox-document" className="px-4 py-3">
      <div className="flex items-center gap-4">
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-2">
            <span className="truncate font-semibold">{document.partner_name}</span>
            <Badge tone={documentTone(document.status)}>{document.status}</Badge>
            <span className="text-[0.6875rem] font-semibold uppercase tracking-wide text-muted">{document.doc_type}</span>
          </div>
          <p className="mt-0.5 text-[0.8125rem] text-muted">{documentReference(document)}</p>
        </div>
        {canReview(document) && (
          <Button variant="accent" size="sm" aria-expanded={reviewing} onClick={() => onReview(document.id)}>
            Review
          </Button>
        )}
        {posted !== null && <span className="text-[0.8125rem] text-muted">{posted}</span>}
      </div>
      {reviewing && <InvoiceReview documentId={document.id} onClose={onClose} />}
    </Card>
  );
});

import { Card } from "../../components/display";
import { Spinner } from "../../components/Spinner";
import { useCheckedCommandQuery } from "../../lib/commandQuery";
import { OUTBOUND, shownDate } from "./tradeRules";
import { partnerDocumentsSchema } from "./types";

/** What the shop sent, newest first; a list that fails to load reads as nothing sent. */
export function SentDocuments() {
  const documents = useCheckedCommandQuery("trade_documents", partnerDocumentsSchema, OUTBOUND);
  if (documents.isPending) {
    return (
      <div className="flex justify-center py-10">
        <Spinner size={28} />
      </div>
    );
  }
  const list = documents.data ?? [];
  if (list.length === 0) {
    return <Card className="p-6 text-center text-[0.875rem] text-muted">Nothing sent yet.</Card>;
  }
  return (
    <Card data-testid="sent-documents" className="divide-y divide-stroke">
      {list.map((document) => (
        <div key={document.id} data-testid="sent-document" className="flex items-center gap-3 px-4 py-2.5 text-[0.875rem]">
          <span className="min-w-0 truncate font-semibold">{document.partner_name}</span>
          <span className="text-[0.6875rem] font-semibold uppercase tracking-wide text-muted">{document.doc_type}</span>
          <span className="ml-auto tabular-nums text-muted">{shownDate(document.doc_date)}</span>
        </div>
      ))}
    </Card>
  );
}

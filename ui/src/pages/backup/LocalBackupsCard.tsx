import { useState } from "react";
import { Archive, CircleCheck, TriangleAlert } from "lucide-react";
import { Button } from "../../components/Button";
import { Card, EmptyState } from "../../components/display";
import { Spinner } from "../../components/Spinner";
import { useCommandMutation } from "../../lib/commandQuery";
import { cx } from "../../lib/cx";
import { errorText } from "../../lib/errorText";
import { formatDateTime } from "../../lib/format";
import { INVALIDATE } from "../../lib/invalidation";
import { formatSize } from "./backupRules";
import { useBackupList } from "./queries";
import type { BackupEntry, VerifyReport } from "./types";

function BackupRow({ entry, passphraseSet }: { entry: BackupEntry; passphraseSet: boolean }) {
  const [report, setReport] = useState<VerifyReport | null>(null);
  // A check records nothing: its answer lives in this row only.
  const check = useCommandMutation<VerifyReport, { file: string }>("backup_verify", { invalidates: INVALIDATE.backupState, onSuccess: setReport });
  return (
    <li className="border-t border-stroke px-5 py-3 first:border-t-0" data-testid="backup-row" data-file={entry.file}>
      <div className="flex items-center gap-4">
        <span className="min-w-0 flex-1 tabular-nums">{formatDateTime(entry.created_at)}</span>
        <span className="w-24 text-right text-[0.875rem] tabular-nums text-muted">{formatSize(entry.size)}</span>
        <Button
          size="sm"
          variant="secondary"
          loading={check.isPending}
          disabled={!passphraseSet}
          onClick={() => {
            setReport(null);
            check.mutate({ file: entry.file });
          }}
        >
          {check.isPending ? "Checking…" : "Check"}
        </Button>
      </div>
      {report !== null && (
        <p
          data-testid="verify-detail"
          data-ok={report.ok}
          className={cx("mt-1.5 flex items-center gap-1.5 text-[0.8125rem] font-medium", report.ok ? "text-success" : "text-critical")}
        >
          {report.ok ? <CircleCheck size={14} aria-hidden={true} /> : <TriangleAlert size={14} aria-hidden={true} />}
          {report.detail}
        </p>
      )}
    </li>
  );
}

export function LocalBackupsCard({ passphraseSet }: { passphraseSet: boolean }) {
  const list = useBackupList();
  let body;
  if (list.isPending) {
    body = (
      <div className="flex justify-center py-8">
        <Spinner size={28} />
      </div>
    );
  } else if (list.isError) {
    body = <p className="px-5 py-4 text-[0.875rem] text-critical">{errorText(list.error)}</p>;
  } else if (list.data.length === 0) {
    body = <EmptyState icon={Archive} title="No backups yet" />;
  } else {
    body = (
      <ul>
        {list.data.map((entry) => (
          <BackupRow key={entry.file} entry={entry} passphraseSet={passphraseSet} />
        ))}
      </ul>
    );
  }
  return (
    <Card data-testid="local-backups">
      <h2 className="border-b border-stroke px-5 py-3 text-[1.0625rem] font-bold">Local backups</h2>
      {body}
    </Card>
  );
}

import { useState } from "react";
import { CircleCheck, TriangleAlert } from "lucide-react";
import { Button } from "../../components/Button";
import { Card, PageHeader } from "../../components/display";
import { Spinner } from "../../components/Spinner";
import { useLastBackup } from "../../lib/backups";
import { useCommandMutation } from "../../lib/commandQuery";
import { cx } from "../../lib/cx";
import { errorText } from "../../lib/errorText";
import { INVALIDATE, mergeInvalidations } from "../../lib/invalidation";
import { AutomaticBackupCard } from "./AutomaticBackupCard";
import { lastBackupLine, verifyLine, type Settings } from "./backupRules";
import { LocalBackupsCard } from "./LocalBackupsCard";
import { CloudCard, DriveCard } from "./OnlineBackupCards";
import { PassphraseForm } from "./PassphraseForm";
import { useBackupLocation, useSettings } from "./queries";

function BackupStatus({ settings }: { settings: Settings }) {
  const verify = verifyLine(settings);
  const lastBackup = useLastBackup();
  return (
    <div className="min-w-0 text-[0.875rem]" data-testid="backup-status">
      <p data-testid="last-backup">{lastBackupLine(lastBackup)}</p>
      {verify !== null && (
        <p data-testid="verify-status">
          {`Checked ${verify.when} — `}
          <span className={cx("font-semibold", verify.ok ? "text-success" : "text-critical")}>{verify.outcome}</span>
        </p>
      )}
    </div>
  );
}

function PassphraseCard({ settings }: { settings: Settings }) {
  const [changing, setChanging] = useState(false);
  const backup = useCommandMutation<string, Record<string, never>>("backup_create", {
    invalidates: mergeInvalidations([["backup_list"], ["get_settings"]], INVALIDATE.backupState),
    successMessage: "Encrypted backup created",
  });
  return (
    <Card className="flex flex-col gap-4 p-5" data-testid="passphrase-card">
      <div className="flex items-start gap-3">
        <CircleCheck size={20} aria-hidden={true} className="mt-0.5 shrink-0 text-success" />
        <p className="min-w-0 flex-1 text-[0.875rem]">Passphrase saved. Backups are encrypted with AES-256-GCM and run on their own.</p>
        {!changing && (
          <Button size="sm" variant="secondary" onClick={() => setChanging(true)}>
            Change
          </Button>
        )}
      </div>
      {changing && <PassphraseForm onCancel={() => setChanging(false)} onSaved={() => setChanging(false)} />}
      <div className="flex flex-wrap items-end justify-between gap-3 border-t border-stroke pt-4">
        <BackupStatus settings={settings} />
        <Button variant="primary" loading={backup.isPending} onClick={() => backup.mutate({})}>
          {backup.isPending ? "Backing up…" : "Backup now"}
        </Button>
      </div>
    </Card>
  );
}

function ChoosePassphraseCard() {
  return (
    <Card className="flex flex-col gap-4 p-5" data-testid="choose-passphrase">
      <div className="flex items-start gap-3">
        <TriangleAlert size={22} aria-hidden={true} className="mt-0.5 shrink-0 text-caution" />
        <div className="min-w-0">
          <h2 className="text-[1.0625rem] font-bold">Choose a backup passphrase</h2>
          <p className="mt-1 text-[0.875rem] text-muted">
            Until you do, no backups run — automatic or otherwise. Write it down somewhere safe: it encrypts your backups and
            cannot be recovered if you forget it.
          </p>
        </div>
      </div>
      <PassphraseForm />
    </Card>
  );
}

function LocationLine() {
  const location = useBackupLocation();
  if (location.data === undefined) {
    return null;
  }
  return (
    <p className="text-[0.875rem] text-muted" data-testid="backup-location">
      {"Local backups: "}
      <code className="rounded bg-pressed px-1.5 py-0.5 font-mono text-[0.8125rem] text-fg">{location.data}</code>
    </p>
  );
}

export function BackupPage() {
  const settings = useSettings();
  const passphraseSet = settings.data?.backup_passphrase_set === "1";
  let top;
  if (settings.data !== undefined) {
    top = passphraseSet ? (
      <>
        <PassphraseCard settings={settings.data} />
        <AutomaticBackupCard settings={settings.data} />
        <CloudCard settings={settings.data} />
        <DriveCard settings={settings.data} />
      </>
    ) : (
      <ChoosePassphraseCard />
    );
  } else if (settings.isError) {
    top = <p className="text-[0.875rem] text-critical">{errorText(settings.error)}</p>;
  } else {
    top = (
      <div className="flex justify-center py-10">
        <Spinner size={32} />
      </div>
    );
  }
  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-4">
      <PageHeader title="Backup" subtitle="Encrypted snapshots of all your data. Everything here works without the internet." flush />
      {top}
      <LocationLine />
      <LocalBackupsCard passphraseSet={passphraseSet} />
    </div>
  );
}

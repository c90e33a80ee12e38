import { useState } from "react";
import { Cloud, HardDrive, HardDriveUpload } from "lucide-react";
import { Button } from "../../components/Button";
import { Badge, Card, PageHeader } from "../../components/display";
import { MessageBar } from "../../components/MessageBar";
import { callCommand } from "../../lib/bridge";
import { useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { NOT_IN_THIS_BUILD, useRestorePending, useServiceInBuild } from "../../lib/diagnostics";
import { errorText } from "../../lib/errorText";
import { formatDateTime } from "../../lib/format";
import { INVALIDATE } from "../../lib/invalidation";
import { formatSize, restoreArgs } from "./backupRules";
import { driveLook, useBackupList, useDriveStatus, type DriveLook } from "./queries";
import { DriveBadge } from "./OnlineBackupCards";
import { AFTER_STAGING, RestoreSection, type RestoreListState } from "./RestoreSection";
import { cloudListSchema, driveListSchema } from "./types";

type Staged = () => void;

/** A query's state as a restore list: its spinner, its failure or empty sentence, or its choices. */
function listState<T>(
  query: { isPending: boolean; isError: boolean; error: unknown; data: readonly T[] | undefined },
  toChoice: (item: T) => { id: string; label: string; when: string },
  empty: string,
  failed?: string,
): RestoreListState {
  if (query.isPending) {
    return { kind: "loading" };
  }
  if (query.isError || query.data === undefined) {
    return { kind: "message", text: failed ?? errorText(query.error) };
  }
  if (query.data.length === 0) {
    return { kind: "message", text: empty, empty: true };
  }
  return { kind: "choices", choices: query.data.map(toChoice) };
}

function useRestore(name: "backup_restore" | "cloud_restore" | "drive_restore", onStaged: Staged) {
  // The staged file outlives this page: the diagnostics tell the status bar and a later visit.
  return useCommandMutation<null, Record<string, string>>(name, {
    invalidates: INVALIDATE.backupState,
    successMessage: "Restore prepared",
    onSuccess: onStaged,
  });
}

function LocalSource({ onStaged }: { onStaged: Staged }) {
  const list = useBackupList();
  const restore = useRestore("backup_restore", onStaged);
  const toChoice = (entry: { file: string; created_at: number }) => {
    const when = formatDateTime(entry.created_at);
    return { id: entry.file, label: when, when };
  };
  return (
    <RestoreSection
      testId="restore-local"
      title="From this computer"
      icon={HardDrive}
      listLabel="Local backups"
      list={listState(list, toChoice, "No local backups")}
      notice={<MessageBar severity="caution">Restoring replaces everything in the app with the contents of the backup.</MessageBar>}
      buttonLabel="Restore"
      messageStart="Everything currently in Ferovanta — sales, purchases, stock and masters — is replaced with the backup from "
      restoring={restore.isPending}
      onRestore={(file, passphrase, done) => restore.mutate(restoreArgs("file", file, passphrase), { onSuccess: done })}
    />
  );
}

function NotInThisBuild() {
  return <p className="text-[0.875rem] font-semibold text-muted">{NOT_IN_THIS_BUILD}</p>;
}

function CloudSource({ onStaged }: { onStaged: Staged }) {
  const known = useServiceInBuild("cloud");
  const inBuild = known !== false;
  // Asked only once the build is known to have the service, so a build without it asks nothing.
  const list = useCheckedCommandQuery("cloud_list", cloudListSchema, undefined, { enabled: known === true });
  const restore = useRestore("cloud_restore", onStaged);
  const toChoice = (backup: { id: string; created_at: string; size_bytes: number }) => {
    const when = formatDateTime(backup.created_at);
    return { id: backup.id, label: `${when} · ${formatSize(backup.size_bytes)}`, when };
  };
  return (
    <RestoreSection
      testId="restore-cloud"
      title="From Ferovanta Cloud"
      icon={Cloud}
      aside={inBuild ? undefined : <Badge>Unavailable</Badge>}
      unavailable={inBuild ? undefined : <NotInThisBuild />}
      listLabel="Cloud backups"
      list={listState(
        list,
        toChoice,
        "No backups in the cloud yet",
        "Cannot reach Ferovanta Cloud right now. Check the internet connection and try again.",
      )}
      buttonLabel="Restore from Cloud"
      busyLabel="Downloading…"
      messageStart="Everything currently in Ferovanta is replaced with the cloud backup from "
      restoring={restore.isPending}
      onRestore={(id, passphrase, done) => restore.mutate(restoreArgs("backup_id", id, passphrase), { onSuccess: done })}
    />
  );
}

/** What the Drive source shows in place of its list: nothing while connected or still asking. */
function driveUnavailable(status: { configured: boolean } | undefined, look: DriveLook) {
  if (look.connected) {
    return undefined;
  }
  if (status !== undefined && !status.configured) {
    return <NotInThisBuild />;
  }
  return <p className="text-[0.875rem] text-muted">Connect Google Drive on the Backup screen to restore from the cloud.</p>;
}

function DriveSource({ onStaged }: { onStaged: Staged }) {
  const status = useDriveStatus();
  const look = driveLook(status.data);
  const list = useCheckedCommandQuery("drive_list", driveListSchema, undefined, { enabled: look.connected });
  const restore = useRestore("drive_restore", onStaged);
  const toChoice = (file: { id: string; name: string; created: string }) => {
    const when = file.created === "" ? file.name : formatDateTime(file.created);
    return { id: file.id, label: when, when };
  };
  return (
    <RestoreSection
      testId="restore-drive"
      title="From Google Drive"
      icon={HardDriveUpload}
      aside={status.isPending ? undefined : <DriveBadge look={look} />}
      listLabel="Drive backups"
      list={listState(list, toChoice, "No backups on Drive")}
      unavailable={status.isPending ? undefined : driveUnavailable(status.data, look)}
      buttonLabel="Restore from Drive"
      messageStart="Everything currently in Ferovanta is replaced with the Drive backup from "
      restoring={restore.isPending}
      onRestore={(id, passphrase, done) => restore.mutate(restoreArgs("file_id", id, passphrase), { onSuccess: done })}
    />
  );
}

function RestorePrepared() {
  return (
    <Card className="flex flex-col items-start gap-3 p-5" data-testid="restore-prepared">
      <h2 className="text-[1.0625rem] font-bold text-success">Restore prepared</h2>
      <p className="text-[0.875rem]">
        {"Restart the app to complete the restore. Your current data is kept as "}
        <code className="rounded bg-pressed px-1.5 py-0.5 font-mono text-[0.8125rem]">ferovanta.pre-restore.db</code>.
      </p>
      <p className="text-[0.875rem] font-semibold text-caution">{AFTER_STAGING}</p>
      <Button
        variant="primary"
        onClick={() => {
          // The window goes away on success; a refusal leaves the user to restart by hand.
          callCommand("app_restart").catch(() => undefined);
        }}
      >
        Restart now
      </Button>
    </Card>
  );
}

export function RestorePage() {
  const [staged, setStaged] = useState(false);
  // A restore staged earlier, from this page or another visit, waits for the restart all the same.
  const pending = useRestorePending();
  const onStaged = () => setStaged(true);
  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-4">
      {staged || pending ? (
        <RestorePrepared />
      ) : (
        <>
          <PageHeader title="Restore" subtitle="Restore your data from an encrypted backup. This replaces all current data." flush />
          <LocalSource onStaged={onStaged} />
          <CloudSource onStaged={onStaged} />
          <DriveSource onStaged={onStaged} />
        </>
      )}
    </div>
  );
}

import { Cloud, HardDriveUpload } from "lucide-react";
import { Button } from "../../components/Button";
import { Badge, Card } from "../../components/display";
import { Checkbox } from "../../components/form";
import { Spinner } from "../../components/Spinner";
import { useCommandMutation } from "../../lib/commandQuery";
import { NOT_IN_THIS_BUILD, useServiceInBuild } from "../../lib/diagnostics";
import { INVALIDATE, mergeInvalidations } from "../../lib/invalidation";
import { settingsTime, type Settings } from "./backupRules";
import { CardHeading } from "./CardHeading";
import { driveLook, useDriveStatus, useSettingWrite, type DriveLook } from "./queries";

export function CloudCard({ settings }: { settings: Settings }) {
  const inBuild = useServiceInBuild("cloud") !== false;
  const write = useSettingWrite();
  const upload = useCommandMutation<unknown, Record<string, never>>("cloud_backup_now", {
    invalidates: mergeInvalidations([["backup_list"], ["get_settings"], ["cloud_list"]], INVALIDATE.backupState),
    invalidatesOnFailure: ["backup_list"],
    successMessage: "Backed up to Ferovanta Cloud",
  });
  const lastUpload = settingsTime(settings.last_cloud_backup_at);
  return (
    <Card className="flex flex-col gap-4 p-5" data-testid="cloud-card">
      <CardHeading
        icon={Cloud}
        title="Ferovanta Cloud"
        line="Encrypted on this computer before it leaves, with your backup passphrase."
        aside={inBuild ? undefined : <Badge>Unavailable</Badge>}
      />
      <div className="flex flex-wrap items-center gap-3">
        <Button variant="primary" loading={upload.isPending} disabled={!inBuild} onClick={() => upload.mutate({})}>
          {upload.isPending ? "Uploading…" : "Backup to Cloud now"}
        </Button>
        {!inBuild && (
          <span className="text-[0.875rem] font-semibold text-muted" data-testid="cloud-not-in-build">
            {NOT_IN_THIS_BUILD}
          </span>
        )}
        {inBuild && lastUpload !== undefined && <span className="text-[0.875rem] text-muted">{`Last upload ${lastUpload}`}</span>}
      </div>
      <Checkbox
        label="Also upload automatically, once per backup interval"
        disabled={!inBuild}
        checked={inBuild && settings.cloud_auto_backup === "1"}
        onChange={(event) => write.mutate({ key: "cloud_auto_backup", value: event.target.checked ? "1" : "0" })}
      />
      <p className="text-[0.8125rem] text-muted">
        Your passphrase never leaves this computer, so nobody — including us — can open these backups without it. Keep it
        somewhere safe: a cloud backup cannot be restored without it.
      </p>
    </Card>
  );
}

export function DriveBadge({ look }: { look: DriveLook }) {
  return (
    <Badge tone={look.connected ? "success" : "neutral"}>
      {look.badge}
    </Badge>
  );
}

function ConnectedControls({ settings }: { settings: Settings }) {
  const write = useSettingWrite();
  const upload = useCommandMutation<string, Record<string, never>>("drive_backup_now", {
    invalidates: mergeInvalidations([["backup_list"]], INVALIDATE.backupState),
    invalidatesOnFailure: ["backup_list"],
    successMessage: "Backed up to Google Drive",
  });
  const disconnect = useCommandMutation<null, Record<string, never>>("drive_disconnect", {
    invalidates: ["drive_status"],
    successMessage: "Disconnected",
  });
  return (
    <>
      <div className="flex flex-wrap items-center gap-2">
        <Button variant="primary" loading={upload.isPending} onClick={() => upload.mutate({})}>
          Backup to Drive now
        </Button>
        <Button variant="secondary" loading={disconnect.isPending} onClick={() => disconnect.mutate({})}>
          Disconnect
        </Button>
      </div>
      <Checkbox
        label="Also upload every automatic backup"
        checked={settings.drive_auto_backup === "1"}
        onChange={(event) => write.mutate({ key: "drive_auto_backup", value: event.target.checked ? "1" : "0" })}
      />
    </>
  );
}

function ConnectControls() {
  const connect = useCommandMutation<unknown, Record<string, never>>("drive_connect", {
    invalidates: ["drive_status"],
    successMessage: "Connected to Google Drive",
  });
  return (
    <div className="flex flex-col items-start gap-2">
      <Button variant="primary" loading={connect.isPending} onClick={() => connect.mutate({})}>
        {connect.isPending ? "Waiting for Google…" : "Connect Google Drive"}
      </Button>
      <p className="text-[0.8125rem] text-muted">Opens your browser to authorize. Requires a configured Google OAuth client.</p>
    </div>
  );
}

export function DriveCard({ settings }: { settings: Settings }) {
  const status = useDriveStatus();
  const look = driveLook(status.data);
  let body;
  if (status.isPending) {
    body = <Spinner size={20} />;
  } else if (!look.configured) {
    body = (
      <p className="text-[0.8125rem] text-muted">
        Google Drive backup is not available in this build. Local backups above work exactly the same and are just as safe —
        set a copy folder to keep one on a pen drive.
      </p>
    );
  } else if (look.connected) {
    body = <ConnectedControls settings={settings} />;
  } else {
    body = <ConnectControls />;
  }
  return (
    <Card className="flex flex-col gap-4 p-5" data-testid="drive-card">
      <CardHeading
        icon={HardDriveUpload}
        title="Google Drive"
        line="Encrypted backups uploaded to your Drive."
        aside={status.isPending ? undefined : <DriveBadge look={look} />}
      />
      {body}
    </Card>
  );
}

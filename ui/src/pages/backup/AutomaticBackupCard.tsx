import { useState } from "react";
import { Clock } from "lucide-react";
import { Button } from "../../components/Button";
import { Card } from "../../components/display";
import { Checkbox, Field, Select, TextInput } from "../../components/form";
import { useLeaveGuard } from "../../components/useLeaveGuard";
import { INTERVALS, type Settings } from "./backupRules";
import { CardHeading } from "./CardHeading";
import { useSettingWrite } from "./queries";

export function AutomaticBackupCard({ settings }: { settings: Settings }) {
  const write = useSettingWrite();
  // Filled once from the stored folder; later reads of the settings leave what is being typed alone.
  const [copyDir, setCopyDir] = useState(settings.backup_copy_dir ?? "");
  const guard = useLeaveGuard(copyDir.trim() !== (settings.backup_copy_dir ?? "").trim());
  const automatic = settings.local_auto_backup !== "0";
  return (
    <Card className="flex flex-col gap-4 p-5" data-testid="automatic-backup">
      <CardHeading icon={Clock} title="Automatic backup" line="Runs on its own while the app is open. No internet needed." />
      <div className="flex flex-wrap items-center gap-4">
        <Checkbox
          label="Back up automatically"
          checked={automatic}
          onChange={(event) => write.mutate({ key: "local_auto_backup", value: event.target.checked ? "1" : "0" })}
        />
        {automatic && (
          <Select
            aria-label="Backup interval"
            className="w-48"
            value={settings.local_backup_interval_hours ?? "24"}
            onChange={(event) => write.mutate({ key: "local_backup_interval_hours", value: event.target.value })}
          >
            {INTERVALS.map((interval) => (
              <option key={interval.value} value={interval.value}>
                {interval.label}
              </option>
            ))}
          </Select>
        )}
      </div>
      <Field
        label="Also copy each backup to"
        hint="A pen drive or a folder on another computer. Leave blank to skip. If the drive is unplugged the backup still succeeds — only the copy is skipped."
      >
        <div className="flex gap-2">
          <TextInput
            className="font-mono"
            placeholder="/media/usb/Ferovanta-backups"
            value={copyDir}
            onChange={(event) => setCopyDir(event.target.value)}
          />
          <Button variant="secondary" disabled={write.isPending} onClick={() => write.mutate({ key: "backup_copy_dir", value: copyDir.trim() })}>
            Save
          </Button>
        </div>
      </Field>
      {guard.dialog}
    </Card>
  );
}

import { useCheckedCommandQuery, useCommandMutation, useCommandQuery } from "../../lib/commandQuery";
import { driveStatusSchema, settingsSchema } from "./types";

/** Reads both backup pages share. */
export function useSettings() {
  return useCheckedCommandQuery("get_settings", settingsSchema);
}

export { useBackupList } from "../../lib/backups";

export function useBackupLocation() {
  return useCommandQuery<string>("backup_location");
}

export function useDriveStatus() {
  return useCheckedCommandQuery("drive_status", driveStatusSchema);
}

/** One settings key written at once, as every switch and field of the backup page does. */
export function useSettingWrite() {
  return useCommandMutation<null, { key: string; value: string }>("set_setting", { invalidates: ["get_settings"] });
}

export type DriveLook = { badge: "Unavailable" | "Connected" | "Not connected"; configured: boolean; connected: boolean };

/** How Drive stands; a status that cannot be read counts as a build without Drive. */
export function driveLook(status: { configured: boolean; connected: boolean } | undefined): DriveLook {
  if (status === undefined || !status.configured) {
    return { badge: "Unavailable", configured: false, connected: false };
  }
  return status.connected
    ? { badge: "Connected", configured: true, connected: true }
    : { badge: "Not connected", configured: true, connected: false };
}

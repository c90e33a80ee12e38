import { useCallback, useState } from "react";
import { callCommand, type CommandArgs } from "./bridge";
import { errorText } from "./errorText";
import { toast } from "./toast";

/** What an export button reads while its file is being written. */
export const EXPORTING_LABEL = "Exporting…";

/** The file's own name from the path an export answers, whichever separator the system uses. */
export function exportFileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

/** Shows the exports folder; when the desktop cannot open it, the saved file is still there. */
function openExportsFolder(): void {
  callCommand("export_open_folder").catch(() => undefined);
}

/**
 * Runs export commands for a page and tells the user where the file went. One export is marked as
 * running at a time, by a kind the page chooses; its button reads "Exporting…" and is disabled
 * until any export ends.
 */
export function useExport() {
  const [running, setRunning] = useState<string | null>(null);

  const run = useCallback(async (kind: string, command: string, args: CommandArgs) => {
    setRunning(kind);
    try {
      const path = await callCommand<string>(command, args);
      toast.success(`Saved ${exportFileName(path)}`, {
        description: "In your Ferovanta exports folder.",
        action: { label: "Open folder", onClick: openExportsFolder },
      });
    } catch (error) {
      toast.error(errorText(error));
    } finally {
      setRunning(null);
    }
  }, []);

  return {
    running,
    run,
    /** The button's label: its own, or "Exporting…" while its kind runs. */
    label: (kind: string, idle: string) => (running === kind ? EXPORTING_LABEL : idle),
    isRunning: (kind: string) => running === kind,
  };
}

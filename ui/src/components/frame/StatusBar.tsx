import { ShieldCheck, TriangleAlert } from "lucide-react";
import { ageText } from "../../lib/age";
import { cx } from "../../lib/cx";
import { useDiagnostics, type Diagnostics } from "../../lib/diagnostics";
import { APP_VERSION } from "../../lib/shop";
import { KeyCap } from "../display";
import { useShortcutLists } from "../ShortcutProvider";
import { Tooltip } from "../Tooltip";

type BackupLook = { text: string; tooltip: string; tone: "caution" | "critical" | "normal" };

/** What the status bar says about backups, from the diagnostics reply. */
export function backupState(diagnostics: Pick<Diagnostics, "backup_configured" | "last_verify_ok" | "last_backup_at">, nowMillis = Date.now()): BackupLook {
  if (!diagnostics.backup_configured) {
    return { text: "No backup set up", tooltip: "No backups are running", tone: "caution" };
  }
  const text = diagnostics.last_backup_at === null ? "No backup yet" : `Backed up ${ageText(diagnostics.last_backup_at, nowMillis)}`;
  if (diagnostics.last_verify_ok === false) {
    return { text, tooltip: "The last backup check failed — open Backup and check it", tone: "critical" };
  }
  return { text, tooltip: "Encrypted local backup", tone: "normal" };
}

function BackupIndicator() {
  const diagnostics = useDiagnostics({ staleTime: 60_000 });
  if (diagnostics.data === undefined) {
    return null;
  }
  const look = backupState(diagnostics.data);
  const Icon = look.tone === "normal" ? ShieldCheck : TriangleAlert;
  return (
    <Tooltip content={look.tooltip} placement="top">
      <span
        data-testid="backup-state"
        data-tone={look.tone}
        tabIndex={-1}
        className={cx(
          "inline-flex items-center gap-1.5",
          look.tone === "caution" && "text-caution",
          look.tone === "critical" && "font-bold text-critical",
        )}
      >
        <Icon size={14} aria-hidden={true} />
        {look.text}
      </span>
    </Tooltip>
  );
}

/** The bottom bar: the shortcuts that work here, the backup state and the version. */
export function StatusBar() {
  const { page, global } = useShortcutLists();
  const listed = [...page, ...global].filter((shortcut) => shortcut.hidden !== true);
  return (
    <footer
      data-pane="status"
      tabIndex={-1}
      className="fv-backdrop no-print flex h-9 shrink-0 items-center gap-4 border-t border-stroke bg-surface-2 px-2 text-[0.75rem] text-muted outline-none"
    >
      <div className="flex min-w-0 flex-1 items-center gap-0.5 overflow-hidden" data-testid="status-shortcuts">
        {listed.length === 0 ? (
          <span className="px-2">Ready</span>
        ) : (
          listed.map((shortcut) => (
            <button
              key={shortcut.id}
              type="button"
              tabIndex={-1}
              onClick={shortcut.onRun}
              className="inline-flex h-7 shrink-0 cursor-default items-center gap-1.5 rounded-[0.25rem] px-1.5 text-muted hover:bg-hover hover:text-fg"
            >
              <KeyCap>{shortcut.keys}</KeyCap>
              <span>{shortcut.label}</span>
            </button>
          ))
        )}
      </div>
      <div className="flex shrink-0 items-center gap-4 pr-2">
        <BackupIndicator />
        <span data-testid="app-version" className="font-semibold tabular-nums">{`v${APP_VERSION}`}</span>
      </div>
    </footer>
  );
}

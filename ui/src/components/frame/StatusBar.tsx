import { useLayoutEffect, useRef, useState } from "react";
import { ShieldCheck, TriangleAlert } from "lucide-react";
import { ageText } from "../../lib/age";
import { isDesktopShell } from "../../lib/bridge";
import { useEveryMinute, useLastBackup, type LastBackup } from "../../lib/backups";
import { cx } from "../../lib/cx";
import { useDiagnostics, type Diagnostics } from "../../lib/diagnostics";
import type { Shortcut } from "../../lib/shortcuts";
import { APP_VERSION } from "../../lib/shop";
import { KeyCap } from "../display";
import { useShortcutLists } from "../ShortcutProvider";
import { Tooltip } from "../Tooltip";
import { globalKeyRank } from "./globalShortcuts";
import { fitStatusKeys, type KeyFit } from "./statusFit";

type BackupLook = { text: string; tooltip: string; tone: "caution" | "critical" | "normal" };

/**
 * What the status bar says about backups, from the diagnostics reply and the last backup's time
 * (Unix milliseconds: the newest file in the backups folder, as the backup page shows it); a staged
 * restore comes first.
 */
export function backupState(
  diagnostics: Pick<Diagnostics, "backup_configured" | "last_verify_ok" | "restore_pending">,
  lastBackup: number | null,
  nowMillis = Date.now(),
): BackupLook {
  if (diagnostics.restore_pending) {
    return {
      text: "Restore prepared · restart to finish",
      tooltip: "Restart the app to complete the restore. Anything entered before the restart will be replaced by the backup.",
      tone: "caution",
    };
  }
  if (!diagnostics.backup_configured) {
    return { text: "No backup set up", tooltip: "No backups are running", tone: "caution" };
  }
  const text = lastBackup === null ? "No backup yet" : `Backed up ${ageText(lastBackup / 1000, nowMillis)}`;
  if (diagnostics.last_verify_ok === false) {
    return { text, tooltip: "The last backup check failed — open Backup and check it", tone: "critical" };
  }
  return { text, tooltip: "Encrypted local backup", tone: "normal" };
}

function BackupIndicator() {
  const diagnostics = useDiagnostics({ staleTime: 60_000 });
  // The bar stays while backups are made behind it, so it looks at the folder again each minute.
  const lastBackup: LastBackup = useLastBackup({ enabled: isDesktopShell(), watch: true });
  useEveryMinute();
  if (diagnostics.data === undefined || lastBackup === undefined) {
    return null;
  }
  const look = backupState(diagnostics.data, lastBackup);
  const Icon = look.tone === "normal" ? ShieldCheck : TriangleAlert;
  return (
    <Tooltip content={look.tooltip} placement="top">
      <span
        data-testid="backup-state"
        data-tone={look.tone}
        tabIndex={-1}
        className={cx(
          "inline-flex items-center gap-1.5 whitespace-nowrap",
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

const KEY_GAP_PX = 2;
const KEY_CLASS = "inline-flex h-7 shrink-0 cursor-default items-center gap-1.5 whitespace-nowrap rounded-[0.25rem] px-1.5";

/** The page's own keys first and in their order, then the function keys by how much they are used. */
function rankOf(shortcut: Shortcut, index: number, pageCount: number): number {
  return index < pageCount ? index : pageCount + globalKeyRank(shortcut.keys);
}

/**
 * Fits the keys to the width the bar leaves them. Every key is measured twice off screen, with and
 * without its label, and measured again when the room, the keys or the loaded fonts change.
 */
function useKeyFits(listed: readonly Shortcut[], pageCount: number) {
  const row = useRef<HTMLDivElement>(null);
  const ruler = useRef<HTMLDivElement>(null);
  const [fits, setFits] = useState<readonly KeyFit[]>([]);
  const signature = listed.map((shortcut) => `${shortcut.keys}\u0000${shortcut.label}`).join("\u0001");

  useLayoutEffect(() => {
    const measure = () => {
      const available = row.current?.clientWidth ?? 0;
      const items = ruler.current?.children;
      if (available <= 0 || items === undefined || items.length !== listed.length) {
        // Nothing is laid out (a hidden window): show every key whole rather than guess.
        setFits((current) => (current.length === 0 ? current : []));
        return;
      }
      const sizes = listed.map((shortcut, index) => {
        const item = items[index];
        const full = item?.children[0]?.getBoundingClientRect().width ?? 0;
        const key = item?.children[1]?.getBoundingClientRect().width ?? 0;
        return { full: Math.ceil(full), key: Math.ceil(key), rank: rankOf(shortcut, index, pageCount) };
      });
      const next = fitStatusKeys(sizes, available, KEY_GAP_PX);
      setFits((current) => (current.join() === next.join() ? current : next));
    };
    measure();
    if (typeof ResizeObserver === "undefined") {
      return undefined;
    }
    const observer = new ResizeObserver(measure);
    if (row.current !== null) {
      observer.observe(row.current);
    }
    if (ruler.current !== null) {
      observer.observe(ruler.current);
    }
    void document.fonts?.ready.then(measure);
    return () => observer.disconnect();
    // The signature stands for the list: a new list with the same keys and labels measures the same.
  }, [signature, pageCount]);

  return { row, ruler, fits };
}

/** The bottom bar: the shortcuts that work here, the backup state and the version. */
export function StatusBar() {
  const { page, global } = useShortcutLists();
  const listedPage = page.filter((shortcut) => shortcut.hidden !== true);
  const listed = [...listedPage, ...global.filter((shortcut) => shortcut.hidden !== true)];
  const { row, ruler, fits } = useKeyFits(listed, listedPage.length);

  return (
    <footer
      data-pane="status"
      tabIndex={-1}
      className="fv-backdrop no-print relative flex h-9 shrink-0 items-center gap-4 border-t border-stroke bg-surface-2 px-2 text-[0.75rem] text-muted outline-none"
    >
      <div ref={row} className="flex min-w-0 flex-1 items-center gap-0.5 overflow-hidden" data-testid="status-shortcuts">
        {listed.length === 0 ? (
          <span className="px-2">Ready</span>
        ) : (
          listed.map((shortcut, index) => {
            const fit = fits[index] ?? "full";
            if (fit === "hidden") {
              return null;
            }
            const name = `${shortcut.keys} ${shortcut.label}`;
            return (
              <button
                key={shortcut.id}
                type="button"
                tabIndex={-1}
                onClick={shortcut.onRun}
                data-status-key={shortcut.keys}
                title={fit === "key" ? name : undefined}
                aria-label={fit === "key" ? name : undefined}
                className={cx(KEY_CLASS, "text-muted hover:bg-hover hover:text-fg")}
              >
                <KeyCap>{shortcut.keys}</KeyCap>
                {fit === "full" && <span>{shortcut.label}</span>}
              </button>
            );
          })
        )}
      </div>
      {/* The ruler: each key with and without its label, measured but never seen. */}
      <div aria-hidden={true} className="pointer-events-none invisible absolute left-0 top-0 h-0 w-0 overflow-hidden">
        <div ref={ruler} className="flex w-max">
          {listed.map((shortcut) => (
            <span key={shortcut.id} className="flex">
              <span className={KEY_CLASS}>
                <KeyCap>{shortcut.keys}</KeyCap>
                <span>{shortcut.label}</span>
              </span>
              <span className={KEY_CLASS}>
                <KeyCap>{shortcut.keys}</KeyCap>
              </span>
            </span>
          ))}
        </div>
      </div>
      <div className="flex shrink-0 items-center gap-4 pr-2">
        <BackupIndicator />
        <span data-testid="app-version" className="font-semibold tabular-nums">{`v${APP_VERSION}`}</span>
      </div>
    </footer>
  );
}

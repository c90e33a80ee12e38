import { useEffect, useState, type ReactNode } from "react";
import { Check, ClipboardCopy, Copy, FolderOpen, Wrench } from "lucide-react";
import { Button, IconButton } from "../../components/Button";
import { Card } from "../../components/display";
import { Spinner } from "../../components/Spinner";
import { Tooltip } from "../../components/Tooltip";
import { isDesktopShell } from "../../lib/bridge";
import { useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { cx } from "../../lib/cx";
import { useDiagnostics } from "../../lib/diagnostics";
import { formatDateTime } from "../../lib/format";
import { toast } from "../../lib/toast";
import { z } from "../../lib/zod";
import { repairMessage, supportDetails, verifyText } from "./supportDetails";

const backupListSchema = z.array(z.object({ file: z.string(), size: z.number(), created_at: z.number() }));

function Row({ label, children, warn = false, path = false }: { label: string; children: ReactNode; warn?: boolean; path?: boolean }) {
  return (
    <div className="grid grid-cols-[12rem_minmax(0,1fr)] items-baseline gap-4 border-t border-stroke px-5 py-2.5 first:border-t-0">
      <dt className="text-[0.8125rem] font-semibold text-muted">{label}</dt>
      <dd
        data-warn={warn || undefined}
        className={cx(
          "selectable min-w-0",
          path ? "break-all font-mono text-[0.75rem]" : "text-[0.875rem]",
          warn && "font-semibold text-caution",
        )}
      >
        {children}
      </dd>
    </div>
  );
}

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

/** What support staff need: versions, backup state, the Computer ID and where everything is kept. */
export function DiagnosticsCard() {
  const diagnostics = useDiagnostics();
  const backups = useCheckedCommandQuery("backup_list", backupListSchema, undefined, { enabled: isDesktopShell() });
  const openFolder = useCommandMutation<null, { folder: string }>("open_app_folder");
  const repair = useCommandMutation<number, Record<string, never>>("stock_rebuild", {
    invalidates: [["stock_summary"], ["products_list"], ["dashboard_summary"]],
    onSuccess: (n) => toast.success(repairMessage(n)),
  });
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    if (!copied) {
      return undefined;
    }
    const timer = window.setTimeout(() => setCopied(false), 2000);
    return () => window.clearTimeout(timer);
  }, [copied]);

  if (!isDesktopShell()) {
    return null;
  }

  const data = diagnostics.data;
  const newest = backups.data?.[0]?.created_at ?? null;
  const computerId = data?.computer_id ?? "";

  const copyDetails = async () => {
    if (data === undefined) {
      return;
    }
    if (await copyText(supportDetails(data, newest))) {
      setCopied(true);
      toast.success("Support details copied — paste them to our support team");
    } else {
      toast.error("Could not copy. Please read the details out instead.");
    }
  };

  const copyComputerId = async () => {
    if (await copyText(computerId)) {
      toast.success("Computer ID copied — send it to the shop you want to trade with");
    } else {
      toast.error("Could not copy. Select the ID and copy it instead.");
    }
  };

  let body: ReactNode;
  if (diagnostics.isPending && diagnostics.fetchStatus !== "idle") {
    body = (
      <div className="flex justify-center py-6">
        <Spinner size={20} />
      </div>
    );
  } else if (data === undefined) {
    body = <p className="px-5 py-5 text-muted">Diagnostics information is currently unavailable.</p>;
  } else {
    body = (
      <>
        <dl data-testid="diagnostics-rows">
          <Row label="Application Version">{`${data.version} · Database Schema v${data.schema_version}`}</Row>
          <Row label="Computer ID" warn={computerId === ""}>
            {computerId === "" ? (
              "Unavailable"
            ) : (
              <span className="flex items-center gap-2">
                <span data-testid="computer-id" className="min-w-0 break-all font-mono text-[0.75rem]">
                  {computerId}
                </span>
                <IconButton icon={Copy} size="sm" title="Copy Computer ID" onClick={() => void copyComputerId()} />
              </span>
            )}
          </Row>
          <Row label="Automatic Backup" warn={!data.backup_configured}>
            {data.backup_configured ? "On" : "Not set up — choose a passphrase in Backup"}
          </Row>
          <Row label="Last Backup" warn={newest === null}>
            {newest === null ? "No backups yet" : formatDateTime(newest)}
          </Row>
          <Row label="Last Backup Check" warn={data.last_verify_ok === false}>
            {verifyText(data.last_verify_ok)}
          </Row>
          {data.backup_copy_dir !== null && (
            <Row label="Backup Copy Folder" path>
              {data.backup_copy_dir}
            </Row>
          )}
          <Row label="Google Drive Backup">{data.drive_configured ? "Available" : "Not available in this build"}</Row>
          <Row label="Database Location" path>
            {data.database_path}
          </Row>
          <Row label="Backup Directory" path>
            {data.backups_dir}
          </Row>
          <Row label="Export Directory" path>
            {data.exports_dir}
          </Row>
          <Row label="Log Directory" path>
            {data.logs_dir}
          </Row>
        </dl>
        <div className="flex flex-wrap items-center gap-2 border-t border-stroke bg-surface-2 px-5 py-3">
          <Button size="sm" icon={FolderOpen} onClick={() => openFolder.mutate({ folder: "logs" })}>
            Open Logs
          </Button>
          <Button size="sm" icon={FolderOpen} onClick={() => openFolder.mutate({ folder: "backups" })}>
            Open Backups
          </Button>
          <Button size="sm" icon={FolderOpen} onClick={() => openFolder.mutate({ folder: "data" })}>
            Open Data Folder
          </Button>
          <span className="flex-1" />
          <Tooltip content="Recalculates stock totals from the movement ledger. Safe to run at any time." placement="top">
            <Button size="sm" icon={Wrench} disabled={repair.isPending} onClick={() => repair.mutate({})}>
              {repair.isPending ? "Repairing..." : "Repair Stock Figures"}
            </Button>
          </Tooltip>
        </div>
      </>
    );
  }

  return (
    <Card data-testid="diagnostics-card" className="overflow-hidden">
      <div className="flex items-start justify-between gap-4 px-5 pt-4 pb-3">
        <div>
          <h2 className="text-[1.0625rem] font-bold">Technical Support &amp; Diagnostics</h2>
          <p className="text-[0.8125rem] text-muted">
            The information below helps our support team diagnose issues quickly and efficiently.
          </p>
        </div>
        {data !== undefined && (
          <Button size="sm" variant="standard" icon={copied ? Check : ClipboardCopy} onClick={() => void copyDetails()}>
            {copied ? "Copied" : "Copy support details"}
          </Button>
        )}
      </div>
      <div className="border-t border-stroke">{body}</div>
    </Card>
  );
}

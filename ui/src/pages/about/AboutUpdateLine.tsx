import { useQueryClient } from "@tanstack/react-query";
import { isDesktopShell } from "../../lib/bridge";
import { useCommandMutation } from "../../lib/commandQuery";
import { cx } from "../../lib/cx";
import { NOT_IN_THIS_BUILD, useServiceInBuild } from "../../lib/diagnostics";
import { useUpdateStatus, type UpdateStatus } from "../../lib/updateStatus";

/** The words of the update line for one answer of `update_status`. */
export function updateLineText(status: UpdateStatus): string {
  if (status.update_available) {
    const released = status.released ?? "";
    const date = released !== "" && released !== "Unreleased" ? ` (${released})` : "";
    return `Version ${status.latest ?? ""} is available${date}`;
  }
  if ((status.latest ?? "") !== "") {
    return "You are on the latest version";
  }
  return (status.error ?? "") !== "" ? "Update check unavailable" : "Not checked yet";
}

const LINK = "cursor-default underline underline-offset-2 disabled:opacity-50";

/** The about page's update line, with a check on demand. */
export function AboutUpdateLine() {
  const queryClient = useQueryClient();
  const inBuild = useServiceInBuild("update") !== false;
  const status = useUpdateStatus();
  const openLink = useCommandMutation<null, { url: string }>("open_external");
  const check = useCommandMutation<unknown, { force: boolean }>("update_status", {
    onSuccess: () => {
      void queryClient.refetchQueries({ queryKey: ["update_status", null], exact: true });
    },
  });
  if (!isDesktopShell()) {
    return null;
  }
  if (!inBuild) {
    // No update host in this build: nothing to check, and the line says why rather than failing.
    return (
      <p data-testid="about-update-line" className="flex flex-wrap items-center justify-center gap-x-3 text-[0.8125rem] text-muted">
        <span>{`Update check: ${NOT_IN_THIS_BUILD}`}</span>
        <button type="button" className={LINK} disabled={true} title={NOT_IN_THIS_BUILD}>
          Check now
        </button>
      </p>
    );
  }
  if (status.data === undefined) {
    return null;
  }
  const answer = status.data;
  const checking = status.isFetching || check.isPending;
  const url = answer.url ?? "";
  return (
    <p data-testid="about-update-line" className="flex flex-wrap items-center justify-center gap-x-3 text-[0.8125rem] text-muted">
      <span className={cx(answer.update_available && "font-semibold text-accent-text")}>{updateLineText(answer)}</span>
      {answer.update_available && url !== "" && (
        <button type="button" className={cx(LINK, "text-accent-text")} onClick={() => openLink.mutate({ url })}>
          Download
        </button>
      )}
      <button type="button" className={LINK} disabled={checking} onClick={() => check.mutate({ force: true })}>
        {checking ? "Checking…" : "Check now"}
      </button>
    </p>
  );
}

import { useState } from "react";
import { CircleArrowUp } from "lucide-react";
import { isDesktopShell } from "../../lib/bridge";
import { useCommandMutation } from "../../lib/commandQuery";
import { UPDATE_DISMISSED_KEY, useUpdateStatus } from "../../lib/updateStatus";
import { Button } from "../Button";
import { NoticeBar } from "../MessageBar";

function readDismissed(): string | null {
  try {
    return window.localStorage.getItem(UPDATE_DISMISSED_KEY);
  } catch {
    return null;
  }
}

/** A docked notice above the ribbon while a newer release is published and not hidden by the user. */
export function UpdateBanner() {
  const status = useUpdateStatus({ refetchInterval: 3_600_000 });
  const [dismissed, setDismissed] = useState(readDismissed);
  const openLink = useCommandMutation<null, { url: string }>("open_external");
  const answer = status.data;
  if (!isDesktopShell() || answer === undefined || answer.update_available !== true) {
    return null;
  }
  const latest = answer.latest ?? "";
  if (latest === dismissed) {
    return null;
  }
  const url = answer.url ?? "";
  const hide = () => {
    try {
      window.localStorage.setItem(UPDATE_DISMISSED_KEY, latest);
    } catch {
      // Without storage the bar stays hidden only until the page reloads.
    }
    setDismissed(latest);
  };
  return (
    <NoticeBar
      docked
      className="no-print"
      severity="info"
      icon={CircleArrowUp}
      title={`Version ${latest} is available`}
      closeLabel="Hide until the next release"
      onClose={hide}
      {...(url !== ""
        ? {
            action: (
              <Button size="sm" variant="standard" onClick={() => openLink.mutate({ url })}>
                Get it
              </Button>
            ),
          }
        : {})}
    >
      {`You have ${answer.current}.`}
    </NoticeBar>
  );
}

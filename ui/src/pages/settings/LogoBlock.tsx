import { useRef, useState, type ChangeEvent } from "react";
import { ImageUp, Trash2 } from "lucide-react";
import { Button } from "../../components/Button";
import { ShopBadge } from "../../components/ShopBadge";
import { isDesktopShell } from "../../lib/bridge";
import { useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { errorText } from "../../lib/errorText";
import { toast } from "../../lib/toast";
import { z } from "../../lib/zod";

/** The largest logo the core keeps; the page refuses a larger file before reading it. */
export const MAX_LOGO_BYTES = 2 * 1024 * 1024;

const LOGO_TYPES = "image/png,image/jpeg,image/gif,image/webp";
const logoSchema = z.string().nullable();
const LOGO_CHANGES = [["company_logo"], ["company_get"]];

/** A file's bytes as the core's byte-list argument takes them. */
async function fileBytes(file: Blob): Promise<number[]> {
  return Array.from(new Uint8Array(await file.arrayBuffer()));
}

/** The shop's logo with its upload and removal; the core decides from the bytes whether it is an image. */
export function LogoBlock() {
  const input = useRef<HTMLInputElement>(null);
  const [busy, setBusy] = useState(false);
  // The same query as the frame's badge, so both change together.
  const logo = useCheckedCommandQuery("company_logo", logoSchema, undefined, {
    enabled: isDesktopShell(),
    staleTime: Number.POSITIVE_INFINITY,
  });
  const setLogo = useCommandMutation<string, { bytes: number[] }>("company_set_logo", {
    invalidates: LOGO_CHANGES,
    successMessage: "Logo updated",
  });
  const clearLogo = useCommandMutation<null, void>("company_clear_logo", {
    invalidates: LOGO_CHANGES,
    successMessage: "Logo removed",
  });
  const hasLogo = typeof logo.data === "string" && logo.data !== "";
  const working = busy || setLogo.isPending || clearLogo.isPending;

  const onPick = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Cleared at once, so that picking the same file again is a change too.
    event.target.value = "";
    if (file === undefined) {
      return;
    }
    if (file.size > MAX_LOGO_BYTES) {
      toast.error("That image is larger than 2 MB. Please use a smaller logo.");
      return;
    }
    setBusy(true);
    let bytes: number[];
    try {
      bytes = await fileBytes(file);
    } catch (error) {
      toast.error(errorText(error));
      setBusy(false);
      return;
    }
    // The core's refusal (empty, not an image) arrives in the mutation's own error toast.
    setLogo.mutate({ bytes }, { onSettled: () => setBusy(false) });
  };

  return (
    <div className="flex items-center gap-4 rounded-md border border-stroke bg-surface-2 px-4 py-3" data-testid="logo-block">
      <ShopBadge size={56} rounding={10} />
      <div className="flex min-w-0 flex-col gap-1.5">
        <div className="flex gap-2">
          <Button variant="standard" size="sm" icon={ImageUp} disabled={working} onClick={() => input.current?.click()}>
            {working ? "Saving…" : hasLogo ? "Replace logo" : "Upload logo"}
          </Button>
          {hasLogo && (
            <Button variant="subtle" size="sm" icon={Trash2} disabled={working} onClick={() => clearLogo.mutate()}>
              Remove
            </Button>
          )}
        </div>
        <p className="text-[0.8125rem] text-muted">
          {hasLogo ? "Shown in the app and on your printed invoices." : "PNG or JPG, up to 2 MB. Without one, your shop's initials are used."}
        </p>
      </div>
      <input
        ref={input}
        type="file"
        accept={LOGO_TYPES}
        aria-label="Logo file"
        data-testid="logo-file"
        className="sr-only"
        tabIndex={-1}
        onChange={(event) => void onPick(event)}
      />
    </div>
  );
}

import type { Diagnostics } from "../../lib/diagnostics";

type Services = Pick<Diagnostics, "drive_configured" | "cloud_configured" | "trade_configured" | "update_configured">;

/** "a", "a and b", "a, b and c". */
function joinWords(words: readonly string[]): string {
  if (words.length <= 1) {
    return words.join("");
  }
  return `${words.slice(0, -1).join(", ")} and ${words[words.length - 1] ?? ""}`;
}

/** What this build goes online for, in the order the About card names them. */
export function onlineUses(services: Services): string[] {
  const backups = [services.drive_configured && "Google Drive", services.cloud_configured && "Ferovanta Cloud"].filter(
    (name): name is string => name !== false,
  );
  const uses: string[] = [];
  if (backups.length > 0) {
    uses.push(`${joinWords(backups)} backups`);
  }
  if (services.trade_configured) {
    uses.push("the trade network with your wholesalers");
  }
  if (services.update_configured) {
    uses.push("the update check");
  }
  return uses;
}

/**
 * The About card's promise about the internet: only what this build does. Before the core has
 * said which services the build has, it names none of them.
 */
export function internetText(services: Services | undefined): string {
  const local = "local backups to this computer or a pen drive work without it.";
  if (services === undefined) {
    return `The internet is optional: ${local}`;
  }
  const uses = onlineUses(services);
  if (uses.length === 0) {
    return "This build never uses the internet: backups go to this computer or a pen drive. Nothing about your shop is uploaded anywhere.";
  }
  const uploads = services.drive_configured || services.cloud_configured || services.trade_configured;
  const after = uploads ? "Nothing about your shop is uploaded unless you ask for it." : "Nothing about your shop is uploaded anywhere.";
  return `The internet is optional — it is used for ${joinWords(uses)}, and ${local} ${after}`;
}

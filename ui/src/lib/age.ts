/** How long ago a Unix time (seconds) was, in the status bar's short words. */
export function ageText(unixSeconds: number, nowMillis: number = Date.now()): string {
  const minutes = Math.floor((nowMillis / 1000 - unixSeconds) / 60);
  if (minutes < 1) {
    return "just now";
  }
  if (minutes < 60) {
    return `${minutes}m ago`;
  }
  const hours = Math.floor(minutes / 60);
  if (hours < 24) {
    return `${hours}h ago`;
  }
  return `${Math.floor(hours / 24)}d ago`;
}

/**
 * The sentence shown to the user for a failed call. The core's AppError carries its sentence in
 * `message`, and the dispatcher's own refusals are plain texts, so both reach the user unchanged.
 */
export function errorText(error: unknown): string {
  if (error === undefined || error === null || error === "") {
    return "Unknown error";
  }
  if (typeof error === "string") {
    return error;
  }
  if (typeof error === "object" && "message" in error) {
    const { message } = error;
    if (typeof message === "string" && message !== "") {
      return message;
    }
  }
  return String(error);
}

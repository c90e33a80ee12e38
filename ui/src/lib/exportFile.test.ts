import { describe, expect, it } from "vitest";
import { exportFileName } from "./exportFile";

describe("exportFileName", () => {
  it.each([
    ["/home/asha/.local/share/in.ferovanta.desktop/exports/gstr3b-1767225600000.csv", "gstr3b-1767225600000.csv"],
    ["C:\\Users\\Asha\\AppData\\Roaming\\in.ferovanta.desktop\\exports\\daybook-1.csv", "daybook-1.csv"],
    ["C:\\exports/mixed\\payment-history-2.csv", "payment-history-2.csv"],
    ["profit-3.csv", "profit-3.csv"],
  ])("of %s is %s", (path, name) => {
    expect(exportFileName(path)).toBe(name);
  });
});

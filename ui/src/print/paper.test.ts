import { describe, expect, it } from "vitest";
import {
  buildJob,
  choosePaper,
  choosePrinter,
  clampCopies,
  fitScale,
  pageCount,
  pageRuleText,
  paperSize,
  pdfName,
  PX_PER_MM,
  rollLengthMm,
  sentText,
} from "./paper";

describe("papers", () => {
  it("chooses the paper picked, then the address's size, then the saved one, then A4", () => {
    const cases: Array<[Parameters<typeof choosePaper>, string]> = [
      [["a5", "80mm", "58mm"], "a5"],
      [[null, "80mm", "a5"], "80mm"],
      [[null, "letter", "a5"], "a5"],
      [[null, null, "a5"], "a5"],
      [[null, null, "tabloid"], "a4"],
      [[null, undefined, undefined], "a4"],
    ];
    for (const [args, want] of cases) {
      expect(choosePaper(...args)).toBe(want);
    }
    expect(paperSize("nonsense").id).toBe("a4");
  });

  it("sizes a roll by its content and counts sheets of a cut paper", () => {
    expect(rollLengthMm(100)).toBe(60);
    expect(rollLengthMm(1000)).toBe(271);
    const a4 = paperSize("a4");
    const printableA4 = (297 - 20) * PX_PER_MM;
    expect(pageCount(a4, 2.1 * printableA4)).toBe(3);
    expect(pageCount(a4, 0)).toBe(1);
    expect(pageCount(paperSize("a5"), 2 * (210 - 16) * PX_PER_MM)).toBe(2);
    expect(pageCount(paperSize("80mm"), 50_000)).toBe(1);
  });

  it("writes the page rule for sheets and rolls", () => {
    expect(pageRuleText(paperSize("a4"), 5000)).toBe("@page { size: A4 portrait; margin: 10mm; }");
    expect(pageRuleText(paperSize("a5"), 0)).toBe("@page { size: A5 portrait; margin: 8mm; }");
    expect(pageRuleText(paperSize("58mm"), 1000)).toBe("@page { size: 58mm 271mm; margin: 2mm; }");
  });

  it("keeps copies within 1..99 and a fraction as typed", () => {
    const cases: Array<[string, number]> = [
      ["0", 1],
      ["-5", 1],
      ["150", 99],
      ["", 1],
      ["abc", 1],
      ["7", 7],
      ["2.5", 2.5],
    ];
    for (const [typed, want] of cases) {
      expect(clampCopies(typed)).toBe(want);
    }
  });

  it("chooses the printer picked, then a saved one still installed, then the default, then the first", () => {
    const printers = [
      { name: "Counter", is_default: true },
      { name: "Office", is_default: false },
    ];
    expect(choosePrinter("Office", "Counter", printers)).toBe("Office");
    expect(choosePrinter(null, "Office", printers)).toBe("Office");
    expect(choosePrinter(null, "Gone", printers)).toBe("Counter");
    expect(choosePrinter(null, null, [{ name: "Only", is_default: false }, { name: "Next", is_default: false }])).toBe("Only");
    expect(choosePrinter(null, "Gone", [])).toBeNull();
  });

  it("builds the job from the paper and the panel", () => {
    expect(buildJob(paperSize("80mm"), 1000, null, 2, "mono")).toEqual({
      printer: null,
      page_width_mm: 80,
      page_height_mm: 271,
      margin_mm: 2,
      copies: 2,
      grayscale: true,
    });
    expect(buildJob(paperSize("a5"), 1000, "Desk", 1, "colour")).toMatchObject({ page_width_mm: 148, page_height_mm: 210, margin_mm: 8, grayscale: false });
    expect(pdfName("", "Receipt")).toBe("Receipt");
    expect(pdfName(null, "")).toBe("document");
    expect(sentText(3, "Desk")).toBe("3 copies sent to Desk");
    expect(sentText(1, null)).toBe("Sent to the printer");
  });
});

describe("the sheet beside the panel", () => {
  it.each([
    // An A4 sheet (794 px) beside the panel in a 1008 px window: 656 px less the preview's padding.
    [608, 794, 608 / 794],
    [1000, 794, 1],
    [794, 794, 1],
    [302, 302, 1],
    // Nothing measured yet (a page not laid out) leaves the sheet as it is.
    [0, 794, 1],
    [608, 0, 1],
  ])("in %j px of room shows a %j px sheet at %j", (room, sheet, scale) => {
    expect(fitScale(room, sheet)).toBeCloseTo(scale, 10);
  });
});

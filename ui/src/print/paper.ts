// The papers a document prints on, the page rule that sizes the printed page, and the choices of
// the print panel (printer, copies, colour) worked out from what is saved and what was picked.

export type PaperId = "a4" | "a5" | "80mm" | "58mm";

export type PaperSize = {
  id: PaperId;
  label: string;
  /** The @page size of a cut sheet; null on a roll, whose length follows the content. */
  pageText: string | null;
  widthMm: number;
  heightMm: number | null;
  roll: boolean;
  marginMm: number;
};

export const PAPER_SIZES: readonly PaperSize[] = [
  { id: "a4", label: "A4", pageText: "A4 portrait", widthMm: 210, heightMm: 297, roll: false, marginMm: 10 },
  { id: "a5", label: "A5", pageText: "A5 portrait", widthMm: 148, heightMm: 210, roll: false, marginMm: 8 },
  { id: "80mm", label: "80 mm", pageText: null, widthMm: 80, heightMm: null, roll: true, marginMm: 2 },
  { id: "58mm", label: "58 mm", pageText: null, widthMm: 58, heightMm: null, roll: true, marginMm: 2 },
];

export const DEFAULT_PAPER_SIZE: PaperId = "a4";

export function isPaperId(value: string | null | undefined): value is PaperId {
  return PAPER_SIZES.some((p) => p.id === value);
}

/** The row of a paper id; an id the table does not have is A4. */
export function paperSize(id: string | null | undefined): PaperSize {
  return PAPER_SIZES.find((p) => p.id === id) ?? (PAPER_SIZES[0] as PaperSize);
}

export const PX_PER_MM = 96 / 25.4;

/** The length of roll the content needs: its height in whole millimetres plus 6, at least 60. */
export function rollLengthMm(contentHeightPx: number): number {
  return Math.max(60, Math.ceil(contentHeightPx / PX_PER_MM) + 6);
}

/** Sheets the content fills; a roll is one continuous strip. */
export function pageCount(paper: PaperSize, contentHeightPx: number): number {
  if (paper.roll || paper.heightMm === null) {
    return 1;
  }
  const printable = (paper.heightMm - 2 * paper.marginMm) * PX_PER_MM;
  return Math.max(1, Math.ceil(contentHeightPx / printable));
}

/** The text of the print-page style element. */
export function pageRuleText(paper: PaperSize, contentHeightPx: number): string {
  const size = paper.pageText ?? `${paper.widthMm}mm ${rollLengthMm(contentHeightPx)}mm`;
  return `@page { size: ${size}; margin: ${paper.marginMm}mm; }`;
}

export const COLOUR_OPTIONS = [
  { value: "colour", label: "Colour" },
  { value: "mono", label: "Black & white" },
] as const;
export type Colour = (typeof COLOUR_OPTIONS)[number]["value"];

export const PAPER_SETTING = "print_paper_size";
export const STATEMENT_PAPER_SETTING = "print_statement_size";
export const COLOUR_SETTING = "print_colour";
export function printerSetting(paper: PaperId): string {
  return `print_printer_${paper}`;
}

export type Settings = Readonly<Record<string, string | null | undefined>>;

/** The paper of this visit: picked here, else the address's size, else the saved one, else A4. */
export function choosePaper(picked: PaperId | null, sizeParam: string | null | undefined, saved: string | null | undefined): PaperId {
  if (picked !== null) {
    return picked;
  }
  if (isPaperId(sizeParam)) {
    return sizeParam;
  }
  if (isPaperId(saved)) {
    return saved;
  }
  return DEFAULT_PAPER_SIZE;
}

export type PrinterInfo = { name: string; is_default: boolean };

/** Picked this visit; else the saved one while it is installed; else the default; else the first. */
export function choosePrinter(picked: string | null, saved: string | null | undefined, printers: readonly PrinterInfo[]): string | null {
  if (picked !== null) {
    return picked;
  }
  if (saved !== null && saved !== undefined && printers.some((p) => p.name === saved)) {
    return saved;
  }
  return printers.find((p) => p.is_default)?.name ?? printers[0]?.name ?? null;
}

export function chooseColour(picked: Colour | null, saved: string | null | undefined): Colour {
  return picked ?? (saved === "mono" ? "mono" : "colour");
}

/**
 * Copies as typed, kept within 1..99; a text that is no number (or 0) is 1. A fraction stays as
 * typed: the core refuses it, which the user sees as an error.
 */
export function clampCopies(typed: string | number): number {
  const value = typeof typed === "number" ? typed : typed.trim() === "" ? Number.NaN : Number(typed);
  if (!Number.isFinite(value) || value === 0) {
    return 1;
  }
  return Math.min(99, Math.max(1, value));
}

export type PrintJob = {
  printer: string | null;
  page_width_mm: number;
  page_height_mm: number;
  margin_mm: number;
  copies: number;
  grayscale: boolean;
};

export function buildJob(paper: PaperSize, contentHeightPx: number, printer: string | null, copies: number, colour: Colour): PrintJob {
  return {
    printer,
    page_width_mm: paper.widthMm,
    page_height_mm: paper.roll || paper.heightMm === null ? rollLengthMm(contentHeightPx) : paper.heightMm,
    margin_mm: paper.marginMm,
    copies,
    grayscale: colour === "mono",
  };
}

/** The name a PDF is saved under: the given name, else the title, else "document". */
export function pdfName(name: string | null | undefined, title: string | null | undefined): string {
  if (name !== null && name !== undefined && name !== "") {
    return name;
  }
  return title !== null && title !== undefined && title !== "" ? title : "document";
}

/** The toast after a print: how many copies went where. */
export function sentText(copies: number, printer: string | null): string {
  const where = printer ?? "the printer";
  return copies > 1 ? `${copies} copies sent to ${where}` : `Sent to ${where}`;
}

export const PDF_FALLBACK_TEXT = "Choose “Print to File” as the printer to save a PDF.";

/** What the panel says, and Ctrl+P answers, when the computer has no printer to send to. */
export const NO_PRINTERS_TEXT = "No printers are installed. You can still save a PDF.";

/**
 * How far the preview shrinks a sheet so that its whole width shows in the room beside the panel:
 * 1 when it fits (or nothing is measured yet), never more.
 */
export function fitScale(roomPx: number, sheetPx: number): number {
  if (!(roomPx > 0) || !(sheetPx > 0) || sheetPx <= roomPx) {
    return 1;
  }
  return roomPx / sheetPx;
}

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "../lib/toast";
import { renderRoutes } from "../test/routes";
import { installFakeShell, removeFakeShell, type FakeHandler } from "../test/shell";
import { PaymentHistoryPrintPage } from "./PaymentHistoryPrintPage";
import { PrintDocumentPage } from "./PrintDocumentPage";

beforeEach(() => {
  vi.spyOn(window, "scrollTo").mockImplementation(() => undefined);
});

afterEach(() => {
  removeFakeShell();
  toast.dismiss();
  vi.restoreAllMocks();
});

const SALE = {
  id: 12,
  doc_type: "sale",
  status: "confirmed",
  invoice_no: null,
  doc_date: "2026-04-05",
  customer_id: null,
  customer_name: null,
  is_interstate: false,
  subtotal: 10000,
  discount_amount: 0,
  bill_discount_amount: 0,
  cgst_amount: 900,
  sgst_amount: 900,
  igst_amount: 0,
  round_off: 0,
  total: 11800,
  paid_amount: 11800,
  payment_mode: "cash",
  items: [],
};

function shell(overrides: Record<string, FakeHandler> = {}) {
  return installFakeShell({
    sales_get: () => ({ ok: SALE }),
    get_settings: () => ({ ok: { print_paper_size: "a5", print_printer_a4: "Gone" } }),
    company_get: () => ({ ok: { name: "Sharma Hardware", gst_registration: "regular" } }),
    company_logo: () => ({ ok: null }),
    print_printers: () => ({ ok: [{ name: "Counter", is_default: true }, { name: "Office", is_default: false }] }),
    set_setting: () => ({ ok: null }),
    print_document: () => ({ ok: null }),
    print_save_pdf: () => ({ ok: "/data/exports/sale-12.pdf" }),
    print_open_pdf: () => ({ ok: null }),
    ...overrides,
  });
}

const page = [["/print/$kind/$id", PrintDocumentPage]] as const;

async function printButton() {
  await screen.findByRole("option", { name: "Counter (default)" });
  return screen.getByRole("button", { name: /^Print/ });
}

describe("print page", () => {
  it("opens on the saved paper, ignores an unknown size, and uses a size from the address without saving it", async () => {
    const fake = shell();
    renderRoutes("/print/sale/12?size=letter", page);
    await printButton();
    expect(document.querySelector(".print-sheet")?.getAttribute("data-size")).toBe("a5");
    removeFakeShell();
    cleanup();
    expect(document.head.querySelectorAll("style[data-print-page]")).toHaveLength(0);

    const second = shell();
    renderRoutes("/print/sale/12?size=80mm&auto=1", page);
    const print = await printButton();
    expect(document.querySelector(".print-sheet")?.getAttribute("data-size")).toBe("80mm");
    expect(screen.getByTestId("print-caption").textContent).toBe("One continuous strip · 80 mm");
    await waitFor(() => expect(document.activeElement).toBe(print));
    expect(second.callsOf("set_setting")).toHaveLength(0);
    expect(fake.callsOf("set_setting")).toHaveLength(0);
    expect(document.head.querySelectorAll("style[data-print-page]")).toHaveLength(1);
    expect(document.head.querySelector("style[data-print-page]")?.textContent).toBe("@page { size: 80mm 60mm; margin: 2mm; }");
  });

  it("prints to the default when the saved printer is gone, and saves a numberless sale as sale-12", async () => {
    const fake = shell({ get_settings: () => ({ ok: { print_printer_a4: "Gone" } }) });
    renderRoutes("/print/sale/12", page);
    const print = await printButton();
    expect((screen.getByRole("combobox", { name: "Printer" }) as HTMLSelectElement).value).toBe("Counter");
    fireEvent.change(screen.getByRole("textbox", { name: "Copies" }), { target: { value: "150" } });
    fireEvent.click(print);
    await screen.findByText("99 copies sent to Counter");
    expect(fake.callsOf("print_document")[0]?.args).toEqual({
      job: { printer: "Counter", page_width_mm: 210, page_height_mm: 297, margin_mm: 10, copies: 99, grayscale: false },
    });
    fireEvent.click(screen.getByRole("button", { name: "Save as PDF" }));
    await screen.findByText("Saved as PDF");
    expect(fake.callsOf("print_save_pdf")[0]?.args).toMatchObject({ name: "sale-12", job: { copies: 1 } });
    fireEvent.click(screen.getByRole("button", { name: "Open" }));
    await waitFor(() => expect(fake.callsOf("print_open_pdf")[0]?.args).toEqual({ path: "/data/exports/sale-12.pdf" }));
  });

  it("falls back to the system dialog on UNSUPPORTED, after the page rule is rewritten", async () => {
    const unsupported = () => ({ err: { code: "UNSUPPORTED", message: "direct printing needs a newer WebKitGTK" } });
    shell({ print_document: unsupported, print_save_pdf: unsupported });
    const rules: Array<string | null | undefined> = [];
    const print = vi.spyOn(window, "print").mockImplementation(() => {
      rules.push(document.head.querySelector("style[data-print-page]")?.textContent);
    });
    renderRoutes("/print/sale/12", page);
    fireEvent.click(await printButton());
    await waitFor(() => expect(print).toHaveBeenCalledTimes(1));
    expect(screen.queryByText("direct printing needs a newer WebKitGTK")).toBeNull();
    // The buttons stay disabled until the first print has settled: a click before then is refused.
    const pdf = screen.getByRole("button", { name: "Save as PDF" }) as HTMLButtonElement;
    await waitFor(() => expect(pdf.disabled).toBe(false));
    fireEvent.click(pdf);
    await screen.findByText("Choose “Print to File” as the printer to save a PDF.");
    await waitFor(() => expect(print).toHaveBeenCalledTimes(2));
    expect(rules).toEqual(["@page { size: A5 portrait; margin: 8mm; }", "@page { size: A5 portrait; margin: 8mm; }"]);
  });

  it("shows another failure of a print as its text", async () => {
    const fake = shell({
      print_document: () => ({ err: { code: "MESSAGE", message: "That printer isn't available. Check it is switched on and connected." } }),
    });
    renderRoutes("/print/sale/12", page);
    await printButton();
    fireEvent.keyDown(window, { key: "p", ctrlKey: true });
    await screen.findByText("That printer isn't available. Check it is switched on and connected.");
    expect(fake.callsOf("print_document")[0]?.args).toMatchObject({ job: { printer: "Counter" } });
  });

  it.each([
    ["an empty printer list, on the receipt link", () => ({ ok: [] }), "/print/sale/12?size=80mm&auto=1"],
    ["a printer list that could not be read", () => ({ err: { code: "MESSAGE", message: "No such file or directory" } }), "/print/sale/12"],
  ])("with %s, puts the focus on Save as PDF, saves with Enter, and answers Ctrl+P that there is no printer", async (_case, printers, address) => {
    const user = userEvent.setup();
    const fake = shell({ print_printers: printers });
    renderRoutes(address, page);
    await screen.findByText("No printers are installed. You can still save a PDF.");
    const pdf = screen.getByRole("button", { name: "Save as PDF" });
    expect((screen.getByRole("button", { name: /^Print/ }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(document.activeElement).toBe(pdf));

    await user.keyboard("{Enter}");
    await screen.findByText("Saved as PDF");
    expect(fake.callsOf("print_save_pdf")).toHaveLength(1);
    // Back on Save as PDF once saved, so Enter saves again.
    await waitFor(() => expect(document.activeElement).toBe(pdf));

    toast.dismiss();
    await user.keyboard("{Control>}p{/Control}");
    await screen.findByText("No printers are installed. You can still save a PDF.", { selector: "[data-sonner-toast] *" });
    expect(screen.queryByText(/That printer isn't available/)).toBeNull();
    expect(fake.callsOf("print_document")).toHaveLength(0);
  });

  it("shows the whole sheet's width beside the panel in a narrow window, and only on screen", async () => {
    shell();
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("print-preview") ? 656 : 0;
    });
    vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("print-sheet") ? 794 : 0;
    });
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("print-sheet") ? 1123 : 0;
    });
    renderRoutes("/print/sale/12?size=a4", page);
    await printButton();
    const sheet = document.querySelector(".print-sheet") as HTMLElement;
    const frame = screen.getByTestId("print-fit");
    // jsdom gives the preview no padding: the room is its whole width.
    expect(frame.getAttribute("data-scale")).toBe((656 / 794).toFixed(3));
    expect(sheet.style.transform).toBe(`scale(${656 / 794})`);
    expect(frame.style.width).toBe("656px");
    expect(sheet.className).toContain("print:transform-none!");
    expect(frame.className).toContain("print:contents");
  });

  it("prints what a credit note settled, after reading the notes, on the sheet and the roll", async () => {
    let answerNotes: () => void = () => undefined;
    const notesRead = new Promise<void>((resolve) => {
      answerNotes = resolve;
    });
    const fake = shell({
      sales_get: () => ({ ok: { ...SALE, invoice_no: "INV/26-27/0012", customer_id: 5, customer_name: "Asha", paid_amount: 0, payment_mode: "credit" } }),
      customers_get: () => ({ ok: { name: "Asha" } }),
      sale_returns_list: async () => {
        await notesRead;
        return { ok: [{ id: 13, invoice_no: "CRN/26-27/0002", original_sale_id: 12, status: "confirmed", total: 11800, paid_amount: 0 }] };
      },
    });
    renderRoutes("/print/sale/12?size=a4", page);
    await waitFor(() => expect(fake.callsOf("sale_returns_list").map((c) => c.args)).toEqual([{ search: null }]));
    // Not drawn with the stored balance while the notes are on their way.
    expect(document.querySelector(".print-sheet")).toBeNull();
    answerNotes();
    await printButton();
    const sheet = () => document.querySelector(".print-sheet")?.textContent ?? "";
    expect(sheet()).toContain("Adjusted by CRN/26-27/0002₹118.00");
    expect(sheet()).toContain("nothing left due");
    expect(sheet()).not.toContain("Balance due");
    fireEvent.change(screen.getByRole("combobox", { name: "Paper size" }), { target: { value: "80mm" } });
    await waitFor(() => expect(document.querySelector(".thermal-receipt")).not.toBeNull());
    expect(sheet()).toContain("Adjusted by CRN/26-27/0002118.00");
    expect(sheet()).not.toContain("Balance due");
  });

  it("does not read the credit notes for a bill paid in full", async () => {
    const fake = shell();
    renderRoutes("/print/sale/12", page);
    await printButton();
    expect(fake.callsOf("sale_returns_list")).toHaveLength(0);
  });

  it("says when the voucher is gone", async () => {
    shell({ sales_get: () => ({ ok: null }) });
    renderRoutes("/print/sale/99", page);
    await screen.findByText("This voucher no longer exists.");
  });

  it("saves a paper picked here and the printer picked for it", async () => {
    const fake = shell();
    renderRoutes("/print/sale/12", page);
    await printButton();
    fireEvent.change(screen.getByRole("combobox", { name: "Paper size" }), { target: { value: "58mm" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Printer" }), { target: { value: "Office" } });
    await waitFor(() =>
      expect(fake.callsOf("set_setting").map((c) => c.args)).toEqual([
        { key: "print_paper_size", value: "58mm" },
        { key: "print_printer_58mm", value: "Office" },
      ]),
    );
    expect(screen.getByText("Thermal roll — the page is as long as the bill")).toBeTruthy();
  });
});

describe("payment history print page", () => {
  it("prints the filtered rows with the shop, period, scope and totals", async () => {
    const fake = installFakeShell({
      company_get: () => ({ ok: { name: "Sharma Hardware", financial_year_start_month: 4 } }),
      get_settings: () => ({ ok: { print_statement_size: "a5" } }),
      print_printers: () => ({ ok: [] }),
      payments_history: () => ({
        ok: [
          { source: "payment", id: 1, side: "sale", direction: "in", kind: "Receipt", doc_date: "2026-04-02", voucher_no: "RCT/1", customer_id: 2, supplier_id: null, party_name: "Asha", mode: "upi", reference_no: null, against: null, notes: null, amount: 50000 },
          { source: "payment", id: 2, side: "purchase", direction: "out", kind: "Payment", doc_date: "2026-04-03", voucher_no: "PAY/1", customer_id: null, supplier_id: 4, party_name: "Jindal", mode: "cash", reference_no: null, against: null, notes: null, amount: 20000 },
        ],
      }),
    });
    renderRoutes("/print/payment-history?period=custom&from=2026-04-01&to=2026-04-30&mode=upi", [["/print/payment-history", PaymentHistoryPrintPage]]);
    await screen.findByText("Asha");
    expect(fake.callsOf("payments_history")[0]?.args).toMatchObject({ filter: { from: "2026-04-01", to: "2026-04-30", mode: "upi" } });
    const sheet = document.querySelector(".print-sheet") as HTMLElement;
    expect(sheet.getAttribute("data-size")).toBe("a5");
    expect(sheet.textContent).toContain("Sharma Hardware");
    expect(sheet.textContent).toContain("01 Apr 2026 to 30 Apr 2026");
    expect(sheet.textContent).toContain("UPI only");
    expect(sheet.textContent).toContain("Money in₹500.00");
    expect(sheet.textContent).toContain("Money out₹200.00");
    expect(sheet.textContent).toContain("Net₹300.00");
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { stubLayout } from "../../test/layout";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeHandler, type FakeReply } from "../../test/shell";
import { DAYBOOK_TABLE, OUTSTANDING_TABLE, printRowsHtml, REGISTER_TABLE } from "./ReportTables";
import { exportArgs, netGst, periodLine, reportById, type GstSummary } from "./reportCatalog";
import { ReportsPage } from "./ReportsPage";

const at = (year: number, month: number, day: number) => new Date(year, month - 1, day, 10);

afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

describe("the period line", () => {
  it.each([
    ["sales_register", { from: "2027-03-01", to: "2027-03-05" }, "01 Mar 2027 — 05 Mar 2027"],
    ["daybook", { from: "", to: "2027-03-05" }, "— — 05 Mar 2027"],
    ["profit", { from: "2027-03-01", to: "" }, "01 Mar 2027 — —"],
    ["receivables", { from: "2027-03-01", to: "2027-03-05" }, "As on today"],
    ["payables", { from: "", to: "" }, "As on today"],
  ])("of %s for %j reads %s", (id, period, line) => {
    expect(periodLine(reportById(id), period)).toBe(line);
  });
});

describe("the footers' sums", () => {
  it("adds every outstanding balance, advances included", () => {
    const row = (party_id: number, outstanding: number) => ({ party_id, name: `P${party_id}`, phone: null, outstanding });
    expect(OUTSTANDING_TABLE.totals([row(1, 100000), row(2, -20000)])).toEqual({ outstanding: "₹800.00" });
    expect(OUTSTANDING_TABLE.totals([row(1, -20000)])).toEqual({ outstanding: "−₹200.00" });
  });

  it("adds each amount column of a register and of the day book", () => {
    const register = (taxable: number, tax: number, total: number) => ({ date: "2027-03-01", voucher_no: null, party: null, taxable, tax, total });
    expect(REGISTER_TABLE.totals([register(100000, 18000, 118000), register(8474600, 1525428, 10000000)])).toEqual({
      taxable: "₹85,746.00",
      tax: "₹15,434.28",
      total: "₹1,01,180.00",
    });
    const entry = (value: number, inflow: number, outflow: number) => ({ date: "2027-03-01", doc_type: "Sale", reference: null, party: null, value, inflow, outflow });
    expect(DAYBOOK_TABLE.totals([entry(168000, 168000, 0), entry(118000, 0, 118000), entry(5900000, 0, 0)])).toEqual({
      value: "₹61,860.00",
      inflow: "₹1,680.00",
      outflow: "₹1,180.00",
    });
  });
});

describe("the printed rows", () => {
  it("write every cell as text, a party's own markup included, and end with the totals", () => {
    const row = { party_id: 7, name: `Shah & Sons <Tools> "Pune"`, phone: null, outstanding: -20000 };
    const body = document.createElement("tbody");
    body.innerHTML = printRowsHtml(OUTSTANDING_TABLE, [row], OUTSTANDING_TABLE.totals([row]));
    expect([...body.rows].map((tr) => [...tr.cells].map((cell) => cell.textContent))).toEqual([
      [`Shah & Sons <Tools> "Pune"`, "—", "−₹200.00"],
      ["Total", "−₹200.00"],
    ]);
    expect(body.querySelectorAll("[data-print-row]")).toHaveLength(1);
    expect(body.rows[1]?.cells[0]?.colSpan).toBe(2);
  });

  it("say the list is empty, with no total", () => {
    const body = document.createElement("tbody");
    body.innerHTML = printRowsHtml(REGISTER_TABLE, [], {});
    expect(body.textContent).toBe("No records in this period");
    expect(body.querySelector("[data-print-total]")).toBeNull();
  });
});

describe("the net GST line", () => {
  const summary = (output: number, input: number): GstSummary => ({
    output_taxable: 0,
    output_nil_taxable: 0,
    output_cgst: output,
    output_sgst: 0,
    output_igst: 0,
    input_taxable: 0,
    input_cgst: 0,
    input_sgst: 0,
    input_igst: input,
  });
  it.each([
    [50000, 20000, "Net GST payable", 30000],
    [20000, 20000, "Net GST payable", 0],
    [20000, 50000, "Net GST credit", 30000],
  ])("output %d against input %d reads %s %d", (output, input, label, amount) => {
    expect(netGst(summary(output, input))).toEqual({ label, amount });
  });
});

describe("export arguments", () => {
  const period = { from: "2027-03-01", to: "2027-03-05" };
  it.each([
    ["sales_register", true, period, { kind: "sales_register", from: "2027-03-01", to: "2027-03-05" }],
    ["daybook", true, { from: "", to: "2027-03-05" }, { kind: "daybook", from: null, to: "2027-03-05" }],
    ["payables", false, period, { kind: "payables", from: null, to: null }],
    ["receivables", false, period, { kind: "receivables", from: null, to: null }],
    ["gstr1_b2cl", true, period, { kind: "gstr1_b2cl", from: "2027-03-01", to: "2027-03-05" }],
  ])("of %s", (kind, dated, fields, args) => {
    expect(exportArgs(kind, dated, fields)).toEqual(args);
  });
});

const REGISTER = [
  { date: "2027-03-02", voucher_no: "INV/26-27/0001", party: "Asha Traders", taxable: 100000, tax: 18000, total: 118000 },
  { date: "2027-03-04", voucher_no: null, party: null, taxable: 8474600, tax: 1525428, total: 10000000 },
  { date: "2027-03-05", voucher_no: "INV/26-27/0003", party: "Walk-in", taxable: 150000, tax: 18000, total: 168000 },
];
const RECEIVABLES = [
  { party_id: 2, name: "Bharat Hardware", phone: "98200 12345", outstanding: 100000 },
  { party_id: 4, name: "Dev", phone: null, outstanding: -20000 },
];
const GST: GstSummary = {
  output_taxable: 13924600,
  output_nil_taxable: 50000,
  output_cgst: 18000,
  output_sgst: 18000,
  output_igst: 2461428,
  input_taxable: 160000,
  input_cgst: 14400,
  input_sgst: 14400,
  input_igst: 0,
};

function showReports(handlers: Record<string, FakeHandler>) {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(at(2027, 3, 5));
  const shell = installFakeShell({
    report_sales_register: () => ({ ok: REGISTER }),
    report_purchase_register: () => ({ ok: [] }),
    report_daybook: () => ({ ok: [] }),
    report_receivables: () => ({ ok: RECEIVABLES }),
    report_payables: () => ({ ok: [] }),
    report_gst_summary: () => ({ ok: GST }),
    report_profit: () => ({ ok: { revenue: 13924600, cogs: 181000, gross_profit: 13743600 } }),
    ...handlers,
  });
  renderWithProviders(<ReportsPage />);
  return { shell, user: userEvent.setup() };
}

const card = () => document.querySelector("[data-report-card]") as HTMLElement;
const period = () => document.querySelector("[data-report-period]")?.textContent;
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const footerCells = () => [...document.querySelectorAll("[data-grid-footer] [role=gridcell]")].map((cell) => cell.textContent);

describe("the reports page", () => {
  beforeEach(() => {
    stubLayout(() => 400);
  });

  it("opens on the sales register for the first of the month to today, with every row and its totals", async () => {
    const { shell } = showReports({});
    expect(await screen.findByText("Asha Traders")).toBeTruthy();
    expect(shell.callsOf("report_sales_register").map((call) => call.args)).toEqual([{ from: "2027-03-01", to: "2027-03-05" }]);
    expect(field("From").value).toBe("01/03/2027");
    expect(field("To").value).toBe("05/03/2027");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Sales Register");
    expect(period()).toBe("01 Mar 2027 — 05 Mar 2027");
    const rows = within(card()).getAllByRole("row");
    expect(within(rows[2] as HTMLElement).getAllByRole("gridcell").map((cell) => cell.textContent)).toEqual([
      "04 Mar 2027", "—", "—", "₹84,746.00", "₹15,254.28", "₹1,00,000.00",
    ]);
    expect(footerCells()).toEqual(["Total", "₹87,246.00", "₹15,614.28", "₹1,02,860.00"]);
    expect(document.querySelector("[data-filing-bar]")).toBeNull();
  });

  it("sends an open start once From is cleared, and keeps the period across reports", async () => {
    const { shell, user } = showReports({});
    await screen.findByText("Asha Traders");
    fireEvent.change(field("From"), { target: { value: "" } });
    await waitFor(() => expect(period()).toBe("— — 05 Mar 2027"));
    expect(shell.callsOf("report_sales_register").at(-1)?.args).toEqual({ from: null, to: "2027-03-05" });

    await user.click(screen.getByRole("button", { name: "Receivables" }));
    expect(await screen.findByText("Bharat Hardware")).toBeTruthy();
    expect(shell.callsOf("report_receivables").map((call) => call.args)).toEqual([{}]);
    expect(period()).toBe("As on today");
    expect(screen.queryByLabelText("From")).toBeNull();
    expect(footerCells()).toEqual(["Total", "₹800.00"]);

    await user.click(screen.getByRole("button", { name: "Day Book" }));
    expect(await screen.findByText("No records in this period")).toBeTruthy();
    expect(shell.callsOf("report_daybook").map((call) => call.args)).toEqual([{ from: null, to: "2027-03-05" }]);
    expect(field("From").value).toBe("");
    expect(footerCells()).toEqual([]);
  });

  it("reads a report again each time it is shown, so a sale saved since is never missing", async () => {
    const { shell, user } = showReports({});
    await screen.findByText("Asha Traders");
    await user.click(screen.getByRole("button", { name: "Profit" }));
    await screen.findByText("Gross profit");
    await user.click(screen.getByRole("button", { name: "Sales Register" }));
    await waitFor(() => expect(shell.callsOf("report_sales_register")).toHaveLength(2));
    expect(shell.callsOf("report_profit")).toHaveLength(1);
  });

  it("shows the GST cards with the net line and the filing bar, whose files take the period", async () => {
    const { shell, user } = showReports({ export_report: (args) => ({ ok: `/data/exports/${String(args.kind).replaceAll("_", "-")}-1.csv` }) });
    await screen.findByText("Asha Traders");
    await user.click(screen.getByRole("button", { name: "GST Summary" }));
    const output = await waitFor(() => document.querySelector('[data-gst-side="output"]') as HTMLElement);
    expect([...output.querySelectorAll("dt")].map((term) => term.textContent)).toEqual([
      "Taxable value", "of which nil-rated / exempt", "CGST", "SGST", "IGST", "Total tax",
    ]);
    expect(within(output).getByText("Total tax").nextSibling?.textContent).toBe("₹24,974.28");
    expect(document.querySelector("[data-net-gst]")?.textContent).toBe("Net GST payable₹24,686.28");
    const bar = document.querySelector("[data-filing-bar]") as HTMLElement;
    expect(within(bar).getAllByRole("button").map((button) => button.textContent)).toEqual([
      "GSTR-1 B2B", "GSTR-1 B2CL", "GSTR-1 B2CS", "GSTR-1 CDNR", "GSTR-1 CDNUR", "GSTR-1 HSN (B2B)", "GSTR-1 HSN (B2C)", "GSTR-3B",
    ]);
    await user.click(within(bar).getByRole("button", { name: "GSTR-3B" }));
    expect(await screen.findByText("Saved gstr3b-1.csv")).toBeTruthy();
    expect(shell.callsOf("export_report").map((call) => call.args)).toEqual([{ kind: "gstr3b", from: "2027-03-01", to: "2027-03-05" }]);
  });

  it("exports payables without dates although the fields hold them", async () => {
    const { shell, user } = showReports({ export_report: () => ({ ok: "/data/exports/payables-1.csv" }) });
    await user.click(screen.getByRole("button", { name: "Payables" }));
    expect(await screen.findByText("Nothing outstanding")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Export CSV" }));
    await screen.findByText("Saved payables-1.csv");
    expect(shell.callsOf("export_report").map((call) => call.args)).toEqual([{ kind: "payables", from: null, to: null }]);
  });

  it("marks the running export, then offers the exports folder, ignoring a failure to open it", async () => {
    let answer: (reply: FakeReply) => void = () => undefined;
    const { shell, user } = showReports({
      export_report: () => new Promise<FakeReply>((resolve) => (answer = resolve)),
      export_open_folder: () => ({ err: { code: "MESSAGE", message: "Could not open the folder: No such file or directory" } }),
    });
    await screen.findByText("Asha Traders");
    await user.click(screen.getByRole("button", { name: "Export CSV" }));
    const running = await screen.findByRole("button", { name: "Exporting…" });
    expect((running as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Print" }) as HTMLButtonElement).disabled).toBe(false);

    answer({ ok: "C:\\Users\\shop\\exports\\sales-register-1767225600000.csv" });
    const saved = (await screen.findByText("Saved sales-register-1767225600000.csv")).closest("[data-sonner-toast]") as HTMLElement;
    expect(within(saved).getByText("In your Ferovanta exports folder.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Export CSV" }) as HTMLButtonElement).disabled).toBe(false);

    // A plain click: the toast's own pointer handling needs pointer capture, which jsdom lacks.
    fireEvent.click(within(saved).getByRole("button", { name: "Open folder" }));
    await waitFor(() => expect(shell.callsOf("export_open_folder")).toHaveLength(1));
    expect(screen.queryByText(/Could not open the folder/)).toBeNull();
  });

  it("shows a failed export's reason and leaves the report as it was", async () => {
    const { user } = showReports({ export_report: () => ({ err: { code: "IO", message: "Filesystem error: Permission denied" } }) });
    await screen.findByText("Asha Traders");
    await user.click(screen.getByRole("button", { name: "Export CSV" }));
    expect(await screen.findByText("Filesystem error: Permission denied")).toBeTruthy();
    expect(screen.getByText("Asha Traders")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Export CSV" })).toBeTruthy();
  });

  it("says a report could not be read, never that the period is empty, and tries again on request", async () => {
    let fail = true;
    const { shell, user } = showReports({
      report_sales_register: () => (fail ? { err: { code: "DATABASE", message: "Database error: database is locked" } } : { ok: REGISTER }),
    });
    const failure = await screen.findByRole("alert");
    expect(within(failure).getByRole("heading").textContent).toBe("Couldn't load this report");
    expect(failure.textContent).toContain("Database error: database is locked");
    expect(failure.textContent).toContain(
      "This is not an empty period — the figures could not be read. Do not file from this screen until it loads.",
    );
    expect(screen.queryByText("No records in this period")).toBeNull();
    fail = false;
    await user.click(within(failure).getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("Asha Traders")).toBeTruthy();
    expect(shell.callsOf("report_sales_register")).toHaveLength(2);
  });

  it("puts every row on paper before the print dialog opens, and takes them away after", async () => {
    const many = Array.from({ length: 500 }, (_, index) => ({ ...REGISTER[0], voucher_no: `INV/${index + 1}` }));
    const { user } = showReports({ report_sales_register: () => ({ ok: many }) });
    await screen.findByText("INV/1");
    const onScreen = within(card()).getAllByRole("row").length;
    expect(onScreen).toBeLessThan(100);
    const seen: Array<{ rows: number; total: string | undefined }> = [];
    vi.spyOn(window, "print").mockImplementation(() => {
      seen.push({
        rows: document.querySelectorAll("[data-print-row]").length,
        total: document.querySelector("[data-print-total]")?.textContent ?? undefined,
      });
    });
    await user.click(screen.getByRole("button", { name: "Print" }));
    expect(seen).toEqual([{ rows: 500, total: "Total₹5,00,000.00₹90,000.00₹5,90,000.00" }]);
    window.dispatchEvent(new Event("afterprint"));
    await waitFor(() => expect(document.querySelectorAll("[data-print-row]")).toHaveLength(0));
  });
});

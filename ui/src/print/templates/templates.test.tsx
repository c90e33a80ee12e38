import { describe, expect, it } from "vitest";
import { render, screen, within } from "@testing-library/react";
import { DocumentTemplate } from "./DocumentTemplate";
import { PaymentVoucherTemplate } from "./PaymentVoucherTemplate";
import { hsnSummary, paymentVoucherTitle } from "./pieces";
import type { PrintCompany, PrintLine, PrintParty, PrintPayment, PrintVoucher } from "./types";

const COMPANY: PrintCompany = {
  name: "Sharma Hardware",
  address_line1: "12 Chandni Chowk",
  city: "Delhi",
  pincode: "110006",
  state: "Delhi",
  state_code: "07",
  phone: "9810012345",
  gstin: "07ABCDE1234F1Z5",
  gst_registration: "regular",
};

function line(overrides: Partial<PrintLine> = {}): PrintLine {
  return {
    id: 1,
    product_name: "Brass Hinge",
    hsn_code: "8302",
    quantity: 2000,
    unit_symbol: "Pcs",
    rate: 50000,
    discount_kind: "percent",
    discount_percent: 0,
    discount_amount: 0,
    taxable_value: 100000,
    tax_rate: 1800,
    cgst_amount: 9000,
    sgst_amount: 9000,
    igst_amount: 0,
    line_total: 118000,
    ...overrides,
  };
}

function sale(overrides: Partial<PrintVoucher> = {}): PrintVoucher {
  return {
    id: 7,
    doc_type: "sale",
    status: "confirmed",
    invoice_no: "INV/26-27/0007",
    doc_date: "2026-04-05",
    customer_id: null,
    customer_name: null,
    is_interstate: false,
    subtotal: 100000,
    discount_amount: 0,
    bill_discount_amount: 0,
    bill_discount_kind: "percent",
    bill_discount_percent: 0,
    cgst_amount: 9000,
    sgst_amount: 9000,
    igst_amount: 0,
    round_off: 0,
    total: 118000,
    paid_amount: 118000,
    payment_mode: "cash",
    items: [line()],
    ...overrides,
  };
}

function sheet(voucher: PrintVoucher, paper: "a4" | "80mm" | "58mm" = "a4", company: PrintCompany = COMPANY) {
  const view = render(<DocumentTemplate paper={paper} voucher={voucher} company={company} party={null} logo={null} />);
  return view.container.textContent ?? "";
}

describe("invoice and receipt templates", () => {
  it("prints an intra-state tax invoice with CGST, SGST and a one-row HSN summary", () => {
    render(<DocumentTemplate paper="a4" voucher={sale()} company={COMPANY} party={null} logo={null} />);
    expect(screen.getByText("Tax Invoice")).toBeTruthy();
    const totals = document.querySelector(".print-totals") as HTMLElement;
    expect(within(totals).getByText("CGST").nextSibling?.textContent).toBe("₹90.00");
    expect(within(totals).getByText("SGST").nextSibling?.textContent).toBe("₹90.00");
    const hsn = document.querySelector(".print-hsn") as HTMLElement;
    const rows = hsn.querySelectorAll("tbody tr");
    expect(rows).toHaveLength(2);
    expect(rows[0]?.textContent).toContain("8302 @18%");
    expect(rows[1]?.textContent).toContain("Total");
    // No discounts: only Subtotal, equal to the taxable value.
    expect(within(totals).queryByText("Discount")).toBeNull();
    expect(within(totals).queryByText("Taxable value")).toBeNull();
    expect(screen.getByText("Bill to").nextSibling?.textContent).toBe("Cash");
  });

  it("prints IGST on an inter-state voucher, and IGST or GST on the roll", () => {
    const inter = sale({ is_interstate: true, cgst_amount: 0, sgst_amount: 0, igst_amount: 18000, items: [line({ cgst_amount: 0, sgst_amount: 0, igst_amount: 18000 })] });
    const a4 = sheet(inter);
    expect(a4).toContain("(IGST)");
    expect(document.querySelector(".print-hsn thead")?.textContent).toBe("HSNTaxableIGST");
    expect(document.querySelector(".print-totals")?.textContent).not.toContain("CGST");
    document.body.innerHTML = "";
    expect(sheet(inter, "80mm")).toContain("IGST");
    document.body.innerHTML = "";
    const intraRoll = sheet(sale(), "80mm");
    expect(intraRoll).toContain("GST180.00");
    expect(intraRoll).not.toContain("IGST");
  });

  it("folds lines by HSN code and rate, lowest rate first, blanks under a dash", () => {
    const summary = hsnSummary([
      line({ hsn_code: "8302", tax_rate: 1800, taxable_value: 100 }),
      line({ hsn_code: "7318", tax_rate: 500, taxable_value: 50 }),
      line({ hsn_code: "8302", tax_rate: 1800, taxable_value: 200 }),
      line({ hsn_code: null, tax_rate: 1800, taxable_value: 7 }),
    ]);
    expect(summary.groups.map((g) => [g.hsn, g.rate, g.taxable])).toEqual([
      ["7318", 500, 50],
      ["8302", 1800, 300],
      ["—", 1800, 7],
    ]);
    expect(summary.total.taxable).toBe(357);
  });

  it("labels a 5% discount on total and shows the taxable value", () => {
    const text = sheet(sale({ discount_amount: 5000, bill_discount_amount: 5000, bill_discount_percent: 500, subtotal: 95000 }));
    expect(text).toContain("Discount on total (5%)");
    expect(text).toContain("Taxable value");
    expect(document.querySelector(".print-totals")?.textContent).not.toMatch(/Discount−/);
  });

  it("prints a cancelled invoice without any payment words", () => {
    const text = sheet(sale({ status: "cancelled" }));
    expect(text).toContain("Cancelled");
    expect(text).not.toContain("Payment:");
    expect(text).not.toContain("Paid (");
    expect(document.querySelector("header table")?.textContent).not.toContain("Payment");
    document.body.innerHTML = "";
    const roll = sheet(sale({ status: "cancelled" }), "80mm");
    expect(roll).toContain("** CANCELLED **");
    expect(roll).not.toContain("Payment");
  });

  it("prints a credit note with its reference and refund wording", () => {
    const text = sheet(sale({ doc_type: "sale_return", invoice_no: "CN/26-27/0001", original_invoice_no: "INV/26-27/0007", original_doc_date: "2026-04-05" }));
    expect(text).toContain("Credit Note");
    expect(screen.getByText("Ref.").nextSibling?.textContent).toBe("INV/26-27/0007 dated 05 Apr 2026");
    expect(text).toContain("Refunded");
  });

  it("prints a purchase bill under Supplier with the shop's state as the place of supply", () => {
    const text = sheet(sale({ doc_type: "purchase", invoice_no: null, voucher_no: "PUR/0003", supplier_id: 4, supplier_name: "Jindal Steel" }));
    expect(text).toContain("Purchase Bill");
    expect(screen.getByText("Supplier").nextSibling?.textContent).toBe("Jindal Steel");
    expect(screen.getByText("No.").nextSibling?.textContent).toBe("PUR/0003");
    expect(text).toContain("Place of supply: 07 - Delhi");
  });

  it("leaves the To line off a walk-in roll receipt and the Rate column off 58 mm", () => {
    const roll80 = sheet(sale(), "80mm");
    expect(roll80).not.toContain("To:");
    expect(document.querySelectorAll(".print-items thead th")).toHaveLength(4);
    document.body.innerHTML = "";
    sheet(sale({ customer_name: "Asha" }), "58mm");
    expect(document.querySelectorAll(".print-items thead th")).toHaveLength(3);
    expect(document.body.textContent).toContain("To: Asha");
  });

  describe("a sale to a registered buyer", () => {
    const buyer: PrintParty = { name: "Kaveri Traders", state_code: "29", gstin: "29AAACK1234K1ZL" };
    const interState = sale({
      customer_id: 5,
      customer_name: "Kaveri Traders",
      is_interstate: true,
      place_of_supply_state: "29",
      cgst_amount: 0,
      sgst_amount: 0,
      igst_amount: 18000,
      payment_mode: "credit",
      paid_amount: 0,
      items: [line({ cgst_amount: 0, sgst_amount: 0, igst_amount: 18000 })],
    });

    function printed(paper: "a4" | "a5" | "80mm" | "58mm", voucher: PrintVoucher, party: PrintParty | null) {
      document.body.innerHTML = "";
      const view = render(<DocumentTemplate paper={paper} voucher={voucher} company={COMPANY} party={party} logo={null} />);
      return view.container.textContent ?? "";
    }

    it.each(["a4", "a5", "80mm", "58mm"] as const)("names the buyer, their GSTIN and the place of supply on %s", (paper) => {
      const text = printed(paper, interState, buyer);
      expect(text.toUpperCase()).toContain("TAX INVOICE");
      expect(text).toContain("Kaveri Traders");
      expect(text).toContain("GSTIN: 29AAACK1234K1ZL");
      expect(text).toContain("Place of supply: 29 - Karnataka (IGST)");
    });

    it.each(["80mm", "58mm"] as const)("leaves the buyer's lines off a %s roll for a buyer without a GSTIN", (paper) => {
      const text = printed(paper, interState, { ...buyer, gstin: null });
      expect(text).toContain("To: Kaveri Traders");
      expect(text).not.toContain("Place of supply");
      // The shop's own GSTIN is the only one on the roll.
      expect(text.match(/GSTIN:/g)).toHaveLength(1);
    });

    // Billed in Karnataka; the customer has since moved to the shop's own state.
    const moved: PrintParty = { ...buyer, state_code: "07", gstin: "07AAACK1234K1ZR" };
    it.each([
      ["a4", "29", "Place of supply: 29 - Karnataka (IGST)"],
      ["80mm", "29", "Place of supply: 29 - Karnataka (IGST)"],
      ["58mm", "29", "Place of supply: 29 - Karnataka (IGST)"],
      // A voucher saved before the billed state was kept follows the customer as today.
      ["a4", null, "Place of supply: 07 - Delhi (IGST)"],
      ["80mm", null, "Place of supply: 07 - Delhi (IGST)"],
    ] as const)("on %s with the billed state %j prints %j after the customer moved", (paper, kept, line) => {
      const text = printed(paper, { ...interState, place_of_supply_state: kept }, moved);
      expect(text).toContain(line);
    });

    // The buyer's GSTIN the sale was made for, whatever the customer's is now; null when they had
    // none (a customer who registered later), and the party's own on a record that carries none.
    it.each([
      ["a4", "29AAACK1234K1ZL", "29AAACK1234K1ZL"],
      ["58mm", "29AAACK1234K1ZL", "29AAACK1234K1ZL"],
      ["a5", null, null],
      ["80mm", null, null],
      ["a4", undefined, "07AAACK1234K1ZR"],
    ] as const)("on %s with the buyer's GSTIN %j names %j after the customer changed theirs", (paper, kept, shown) => {
      const text = printed(paper, kept === undefined ? interState : { ...interState, buyer_gstin: kept }, moved);
      const named = [...text.matchAll(/GSTIN: (\w{15})/g)].map((m) => m[1]).filter((g) => g !== COMPANY.gstin);
      expect(named).toEqual(shown === null ? [] : [shown]);
    });
  });

  it("prints payment details only with a bank name or UPI id", () => {
    const cases: Array<[Partial<PrintCompany>, string[], string[]]> = [
      [{}, [], ["Payment details"]],
      [{ upi_id: "shop@upi" }, ["Payment details", "UPI: shop@upi"], ["A/c:"]],
      [{ bank_account: "123", bank_ifsc: "SBIN0001" }, [], ["Payment details", "A/c:", "IFSC:"]],
      [{ bank_name: "SBI", bank_account: "123" }, ["Payment details", "SBI", "A/c: 123"], []],
    ];
    for (const [extra, present, absent] of cases) {
      document.body.innerHTML = "";
      const text = sheet(sale(), "a4", { ...COMPANY, ...extra });
      const footer = document.querySelector("footer")?.textContent ?? "";
      for (const p of present) expect(footer).toContain(p);
      for (const a of absent) expect(footer).not.toContain(a);
      expect(text).toContain("Authorised signatory");
    }
  });

  it("prints the composition note on a composition company's sale", () => {
    const text = sheet(sale(), "a4", { ...COMPANY, gst_registration: "composition" });
    expect(text).toContain("Bill of Supply");
    expect(text).toContain("Composition taxable person");
  });
});

describe("an invoice that credit notes settled", () => {
  // Asha's ₹1,180 invoice, ₹400 paid by UPI at the counter, the rest on her account.
  const invoice = sale({ customer_id: 5, customer_name: "Asha", paid_amount: 40000, payment_mode: "upi" });
  const note = (total: number, status = "confirmed") => ({ id: 9, invoice_no: "CRN/26-27/0002", original_sale_id: 7, status, total, paid_amount: 0 });

  /** The totals after the grand total, as label and amount, the rupee sign left off. */
  function moneyRows(paper: "a4" | "a5" | "80mm" | "58mm", notes: ReturnType<typeof note>[] | undefined) {
    render(<DocumentTemplate paper={paper} voucher={invoice} company={COMPANY} party={null} logo={null} notes={notes} />);
    const rows = [...document.querySelectorAll<HTMLTableRowElement>(".print-totals tr")].map((tr) => [...tr.cells].map((cell) => (cell.textContent ?? "").replace("₹", "")));
    return rows.slice(rows.findIndex(([label]) => label?.toLowerCase() === "total") + 1);
  }

  const paidLabel = (paper: string) => (paper.endsWith("mm") ? "Paid" : "Paid (UPI)");

  it.each(["a4", "a5", "80mm", "58mm"] as const)("prints on %s what was paid, what each note adjusted and what is left", (paper) => {
    const cases: Array<[string, ReturnType<typeof note>[] | undefined, string[][]]> = [
      ["settled", [note(118000)], [[paidLabel(paper), "400.00"], ["Adjusted by CRN/26-27/0002", "780.00"]]],
      ["part settled", [note(30000)], [[paidLabel(paper), "400.00"], ["Adjusted by CRN/26-27/0002", "300.00"], ["Balance due", "480.00"]]],
      ["a cancelled note", [note(118000, "cancelled")], [[paidLabel(paper), "400.00"], ["Balance due", "780.00"]]],
      ["no notes read", undefined, [[paidLabel(paper), "400.00"], ["Balance due", "780.00"]]],
    ];
    for (const [what, notes, rows] of cases) {
      document.body.innerHTML = "";
      expect(moneyRows(paper, notes), what).toEqual(rows);
    }
  });

  it("says in the sheet's payment line that nothing is left due", () => {
    const text = sheet(invoice);
    expect(text).toContain("Balance due₹780.00");
    document.body.innerHTML = "";
    moneyRows("a4", [note(118000)]);
    const words = document.body.textContent ?? "";
    expect(words).toContain("Payment: ₹400.00 paid by UPI · ₹780.00 adjusted by CRN/26-27/0002 · nothing left due");
    expect(words).not.toContain("Balance due");
    expect(screen.getByText("Payment").nextSibling?.textContent).toBe("UPI");
  });
});

describe("payment vouchers", () => {
  const payment: PrintPayment = {
    id: 3,
    direction: "in",
    customer_id: 2,
    supplier_id: null,
    party_name: "Asha Traders",
    voucher_no: "RCT/0003",
    doc_date: "2026-04-06",
    amount: 50000,
    mode: "upi",
    reference_no: "UTR77",
    notes: null,
    settles: "INV/26-27/0007",
  };

  it("titles payments by direction and party", () => {
    expect(paymentVoucherTitle({ direction: "in", customer_id: 1, supplier_id: null })).toBe("Receipt");
    expect(paymentVoucherTitle({ direction: "in", customer_id: null, supplier_id: 2 })).toBe("Refund Receipt");
    expect(paymentVoucherTitle({ direction: "out", customer_id: null, supplier_id: 2 })).toBe("Payment Voucher");
    expect(paymentVoucherTitle({ direction: "out", customer_id: 1, supplier_id: null })).toBe("Refund Voucher");
  });

  it("prints a receipt sheet and a roll slip", () => {
    const { container, unmount } = render(<PaymentVoucherTemplate paper="a4" payment={payment} company={COMPANY} party={null} />);
    expect(container.textContent).toContain("Received with thanks from Asha Traders the sum of Rupees Five Hundred Only, against INV/26-27/0007.");
    expect(container.textContent).toContain("UPI");
    expect(container.textContent).toContain("Authorised Signatory");
    unmount();
    const paid = render(<PaymentVoucherTemplate paper="80mm" payment={{ ...payment, direction: "out", customer_id: null, supplier_id: 5 }} company={COMPANY} party={null} />);
    expect(paid.container.textContent).toContain("Payment Voucher");
    expect(paid.container.textContent).toContain("To: Asha Traders");
    expect(paid.container.textContent).toContain("Mode: UPI");
    expect(paid.container.textContent).toContain("Against: INV/26-27/0007");
  });
});

import { useState } from "react";
import { describe, expect, it } from "vitest";
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { chainSteps } from "../../lib/billing/billDiscountChain";
import type { EditorDiscount, EditorLine } from "../../lib/billing/discounts";
import { voucherTotals } from "../../lib/billing/voucherTotals";
import { BillDiscountPanel } from "./BillDiscountPanel";

type Line = EditorLine & { taxRate: number };

function line(rate: string, options: Partial<Line> = {}): Line {
  return { key: `k${rate}`, qty: "1", rate, discKind: "percent", disc: "", taxRate: 0, ...options };
}

const THOUSAND = [line("1000")];

type HarnessProps = {
  lines?: Line[];
  first?: EditorDiscount;
  extras?: EditorDiscount[];
  interState?: boolean;
  showErrors?: boolean;
};

/** The panel as an editor holds it: the discounts in state, the totals worked from them. */
function Harness({ lines = THOUSAND, first: firstAtStart, extras: extrasAtStart = [], interState = false, showErrors = false }: HarnessProps) {
  const [first, setFirst] = useState<EditorDiscount>(firstAtStart ?? { kind: "amount", value: "" });
  const [extras, setExtras] = useState<EditorDiscount[]>(extrasAtStart);
  const totals = voucherTotals(lines, (l) => l.taxRate, chainSteps(first, extras), interState);
  return (
    <BillDiscountPanel
      totals={totals}
      first={first}
      extras={extras}
      onFirstChange={setFirst}
      onExtrasChange={setExtras}
      interState={interState}
      showErrors={showErrors}
    />
  );
}

function renderPanel(props: HarnessProps = {}) {
  render(<Harness {...props} />);
  return userEvent.setup();
}

/** The figure shown beside a label, or null when the row is not shown. */
function figure(label: string): string | null {
  const term = screen.queryByText(label, { selector: "dt" });
  return term === null ? null : (term.nextElementSibling?.textContent ?? null);
}

function step(name: string) {
  return within(screen.getByRole("group", { name }));
}

function stepInput(name: string): HTMLInputElement {
  return screen.getByRole("textbox", { name }) as HTMLInputElement;
}

function kindOf(name: string): string | null {
  const group = screen.getByRole("radiogroup", { name: `${name} in` });
  return within(group)
    .getAllByRole("radio")
    .find((radio) => radio.getAttribute("aria-checked") === "true")?.textContent ?? null;
}

function addButton(): HTMLElement | null {
  return screen.queryByRole("button", { name: /^Extra discount \(\d left\)$/ });
}

describe("BillDiscountPanel", () => {
  it("shows the bill's figures, with the item discount only when there is one", () => {
    renderPanel({ lines: [line("1000", { disc: "20", taxRate: 1800 })] });
    expect(figure("Subtotal")).toBe("₹1,000.00");
    expect(figure("Item discount")).toBe("−₹200.00");
    expect(figure("Total discount")).toBe("−₹200.00");
    expect(figure("Taxable value")).toBe("₹800.00");
    expect(figure("CGST")).toBe("₹72.00");
    expect(figure("SGST")).toBe("₹72.00");
    expect(figure("Total")).toBe("₹944.00");
  });

  it("leaves out the item discount and does not highlight a total discount of nothing", () => {
    renderPanel();
    expect(figure("Item discount")).toBeNull();
    expect(figure("Total discount")).toBe("₹0.00");
    expect(screen.getByText("Total discount", { selector: "dt" }).parentElement?.hasAttribute("data-highlight")).toBe(false);
  });

  it("shows what a percent discount on total takes, and adds it to the total discount", async () => {
    const user = renderPanel({ lines: [line("1000", { disc: "20" })], first: { kind: "percent", value: "" } });
    expect(step("Discount on total").queryByText(/−₹/)).toBeNull();

    await user.type(stepInput("Discount on total"), "10");
    expect(step("Discount on total").getByText("−₹80.00")).toBeTruthy();
    expect(figure("Total discount")).toBe("−₹280.00");
    expect(screen.getByText("Total discount", { selector: "dt" }).parentElement?.hasAttribute("data-highlight")).toBe(true);
    expect(figure("Taxable value")).toBe("₹720.00");
  });

  it("shows no taken amount beside a rupee discount", () => {
    renderPanel({ first: { kind: "amount", value: "150" } });
    expect(step("Discount on total").queryByText(/−₹/)).toBeNull();
    expect(figure("Total discount")).toBe("−₹150.00");
  });

  it.each([
    ["the discount on total, against the net total", "Discount on total", { kind: "percent", value: "10" }, [], "100"],
    [
      "an extra discount, against what the one before it left",
      "Extra discount 1",
      { kind: "percent", value: "10" },
      [{ kind: "percent", value: "10" }],
      "90",
    ],
  ] as const)("converts %s when its kind is switched, and back", async (_case, name, first, extras, rupees) => {
    const user = renderPanel({ first, extras: [...extras] });
    await user.click(within(screen.getByRole("radiogroup", { name: `${name} in` })).getByRole("radio", { name: "₹" }));
    expect(kindOf(name)).toBe("₹");
    expect(stepInput(name).value).toBe(rupees);
    // The same paise come off, so the totals do not move.
    expect(figure("Total")).toBe(extras.length === 0 ? "₹900.00" : "₹810.00");

    await user.click(within(screen.getByRole("radiogroup", { name: `${name} in` })).getByRole("radio", { name: "%" }));
    expect(kindOf(name)).toBe("%");
    expect(stepInput(name).value).toBe("10");
  });

  it("adds blank percent extras until there are five, counting down what is left", async () => {
    const user = renderPanel({ first: { kind: "percent", value: "10" } });
    const button = addButton();
    expect(button?.textContent).toBe("Extra discount (5 left)");
    expect(button?.getAttribute("title")).toBe("Another discount, off what is left of the bill");

    for (const n of [1, 2, 3, 4, 5]) {
      await user.click(addButton() as HTMLElement);
      expect(stepInput(`Extra discount ${n}`).value).toBe("");
      expect(kindOf(`Extra discount ${n}`)).toBe("%");
      expect(addButton()?.textContent ?? null).toBe(n < 5 ? `Extra discount (${5 - n} left)` : null);
    }
    expect(screen.queryByRole("textbox", { name: "Extra discount 6" })).toBeNull();
    expect(screen.getAllByRole("textbox").map((input) => input.getAttribute("data-discount-step"))).toEqual(["0", "1", "2", "3", "4", "5"]);
  });

  it("takes each extra off what is left before it", () => {
    renderPanel({ first: { kind: "percent", value: "10" }, extras: [{ kind: "percent", value: "10" }, { kind: "amount", value: "10" }] });
    expect(step("Discount on total").getByText("−₹100.00")).toBeTruthy();
    expect(step("Extra discount 1").getByText("−₹90.00")).toBeTruthy();
    expect(figure("Total discount")).toBe("−₹200.00");
    expect(figure("Total")).toBe("₹800.00");
  });

  it("removes the extra asked for and renumbers the ones after it", async () => {
    const user = renderPanel({
      first: { kind: "percent", value: "10" },
      extras: [
        { kind: "percent", value: "5" },
        { kind: "amount", value: "20" },
      ],
    });
    expect(addButton()?.textContent).toBe("Extra discount (3 left)");
    await user.click(screen.getByRole("button", { name: "Remove extra discount 1" }));

    expect(stepInput("Extra discount 1").value).toBe("20");
    expect(kindOf("Extra discount 1")).toBe("₹");
    expect(screen.queryByRole("textbox", { name: "Extra discount 2" })).toBeNull();
    expect(stepInput("Discount on total").value).toBe("10");
    expect(addButton()?.textContent).toBe("Extra discount (4 left)");
    expect(figure("Total")).toBe("₹880.00");
    expect(screen.queryByRole("button", { name: /^Remove discount on total$/i })).toBeNull();
  });

  it.each([
    ["within the state", false, [["CGST", "₹90.00"], ["SGST", "₹90.00"], ["IGST", null]]],
    ["inter-state", true, [["IGST", "₹180.00"], ["CGST", null], ["SGST", null]]],
  ] as const)("shows the tax rows of a bill %s", (_case, interState, rows) => {
    renderPanel({ lines: [line("1000", { taxRate: 1800 })], interState });
    for (const [label, value] of rows) {
      expect(figure(label)).toBe(value);
    }
    expect(figure("Total")).toBe("₹1,180.00");
  });

  it.each([
    ["hidden when the total is already whole rupees", "1000", null, "₹1,000.00"],
    ["shown when the total is rounded down", "1000.40", "−₹0.40", "₹1,000.00"],
    ["shown when the total is rounded up", "1000.60", "₹0.40", "₹1,001.00"],
  ])("Round off is %s", (_case, rate, roundOff, total) => {
    renderPanel({ lines: [line(rate)] });
    expect(figure("Round off")).toBe(roundOff);
    expect(figure("Total")).toBe(total);
  });

  it.each([
    ["a rupee discount on total above the bill", { kind: "amount", value: "1500" }, [], "Discount on total", "Discount on total can't be more than the bill before GST (₹1,000.00)"],
    ["a percent discount on total above 100", { kind: "percent", value: "120" }, [], "Discount on total", "Discount on total can't be more than 100"],
    [
      "a rupee extra above what is left",
      { kind: "percent", value: "10" },
      [{ kind: "amount", value: "1000" }],
      "Extra discount 1",
      "Extra discount 1 can't be more than what is left of the bill (₹900.00)",
    ],
    ["an extra with three decimals", { kind: "amount", value: "" }, [{ kind: "percent", value: "2.555" }], "Extra discount 1", "Extra discount 1: at most 2 decimal places"],
  ] as const)("shows %s under its row only once a save was tried", (_case, first, extras, name, message) => {
    const { rerender } = render(<Harness first={first} extras={[...extras]} />);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(stepInput(name).getAttribute("aria-invalid")).toBeNull();

    rerender(<Harness first={first} extras={[...extras]} showErrors={true} />);
    expect(step(name).getByRole("alert").textContent).toBe(message);
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(stepInput(name).getAttribute("aria-invalid")).toBe("true");
  });

  it("follows the typing with its errors once a save was tried", async () => {
    const user = renderPanel({ first: { kind: "amount", value: "1500" }, showErrors: true });
    expect(step("Discount on total").getByRole("alert").textContent).toBe(
      "Discount on total can't be more than the bill before GST (₹1,000.00)",
    );
    await user.clear(stepInput("Discount on total"));
    await user.type(stepInput("Discount on total"), "999");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows why a bill too large to record has no figures, and still lets the discounts be edited", async () => {
    const user = renderPanel({ lines: [line("999999999", { qty: "9999999999" })], first: { kind: "percent", value: "10" }, showErrors: true });
    expect(screen.getByRole("alert").textContent).toBe("The bill is too large to record");
    for (const label of ["Subtotal", "Total discount", "Taxable value", "CGST", "Total"]) {
      expect(figure(label)).toBeNull();
    }
    await user.click(within(screen.getByRole("radiogroup", { name: "Discount on total in" })).getByRole("radio", { name: "₹" }));
    expect(kindOf("Discount on total")).toBe("₹");
    expect(stepInput("Discount on total").value).toBe("10");
    await user.click(addButton() as HTMLElement);
    expect(stepInput("Extra discount 1").value).toBe("");
  });
});

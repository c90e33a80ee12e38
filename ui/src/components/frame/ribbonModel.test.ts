import { describe, expect, it } from "vitest";
import { commandKeyTips, RIBBON_TABS, tabAfterNavigation, tabForPath } from "./ribbonModel";

function tab(id: string) {
  const found = RIBBON_TABS.find((candidate) => candidate.id === id);
  if (found === undefined) {
    throw new Error(`no tab ${id}`);
  }
  return found;
}

describe("command key tips", () => {
  it.each([
    ["home", ["Dashboard D", "New Sale N", "New Purchase E", "Payments P", "Products R", "Customers C", "Stock Ledger S", "Suppliers U"]],
    ["masters", ["Products P", "Categories C", "Brands B", "Units U", "Tax Rates T", "Customers S", "Suppliers L"]],
    ["transactions", ["Sales S", "Sale Return A", "Purchases P", "Purchase Return U"]],
    ["stock-money", ["Stock Ledger S", "Adjustment A", "Payments P", "Expenses E", "Wholesalers W"]],
    ["reports-tools", ["Reports R", "Backup B", "Restore E", "Settings S", "About A"]],
  ])("the %s tab gives each button the letter of the ribbon table", (id, expected) => {
    const buttons = tab(id).groups.flatMap((group) => group.buttons);
    const tips = commandKeyTips(tab(id));
    expect(buttons.map((button, index) => `${button.label} ${tips[index]}`)).toEqual(expected);
  });

  it("numbers the buttons whose letters are all taken, counting from 1", () => {
    const crowded = {
      id: "x",
      label: "X",
      keyTip: "X",
      groups: [
        {
          label: "G",
          buttons: [
            { label: "Ab", path: "/a", size: "small" as const, icon: tab("home").groups[0]!.buttons[0]!.icon },
            { label: "Ba", path: "/b", size: "small" as const, icon: tab("home").groups[0]!.buttons[0]!.icon },
            { label: "A-b", path: "/c", size: "small" as const, icon: tab("home").groups[0]!.buttons[0]!.icon },
            { label: "B 2", path: "/d", size: "small" as const, icon: tab("home").groups[0]!.buttons[0]!.icon },
          ],
        },
      ],
    };
    expect(commandKeyTips(crowded)).toEqual(["A", "B", "1", "2"]);
  });

  it("gives the five tabs the tips H, M, T, S and R", () => {
    expect(RIBBON_TABS.map((candidate) => `${candidate.label}:${candidate.keyTip}`)).toEqual([
      "Home:H",
      "Masters:M",
      "Transactions:T",
      "Stock & Money:S",
      "Reports & Tools:R",
    ]);
  });
});

describe("tabForPath", () => {
  it.each([
    ["/sales/12/edit", "transactions"],
    ["/products", "masters"],
    ["/", "home"],
    ["/sales/new", "home"],
    ["/purchases/new", "home"],
    ["/purchases/returns/3/edit", "transactions"],
    ["/payments", "stock-money"],
    ["/about", "reports-tools"],
    ["/trade", "stock-money"],
    ["/nowhere", "home"],
    ["/productsx", "home"],
  ])("opening the window at %s selects %s", (path, id) => {
    expect(tabForPath(path)).toBe(id);
  });
});

describe("tabAfterNavigation", () => {
  it.each([
    // The complaint: F12 under Masters, and an invoice opened from Stock & Money.
    ["masters", "/settings", "reports-tools"],
    ["stock-money", "/sales/7", "transactions"],
    ["home", "/about", "reports-tools"],
    ["reports-tools", "/stock-ledger", "stock-money"],
    ["home", "/sales/returns/4/edit", "transactions"],
    // A tab that holds the page as well as the best one keeps it: Products from Home stays on Home,
    // Payments from Home stays on Home, but the new-sale editor from Transactions goes to Home.
    ["home", "/products", "home"],
    ["masters", "/products", "masters"],
    ["home", "/payments", "home"],
    ["stock-money", "/payments", "stock-money"],
    ["transactions", "/sales/new", "home"],
    // Sales under Transactions fits /sales; Home's /sales/new does not fit /sales/9.
    ["home", "/sales/9", "transactions"],
    // A page no tab holds leaves the ribbon alone.
    ["masters", "/nowhere", "masters"],
    ["stock-money", "/", "home"],
  ])("from %s, going to %s shows %s", (current, address, expected) => {
    expect(tabAfterNavigation(current, address)).toBe(expected);
  });
});

import {
  BadgePercent,
  Boxes,
  ChartColumn,
  ClipboardList,
  HandCoins,
  HardDriveDownload,
  History,
  Info,
  LayoutDashboard,
  Network,
  Package,
  ReceiptIndianRupee,
  Ruler,
  Settings,
  ShoppingCart,
  SlidersHorizontal,
  Tags,
  Truck,
  Undo2,
  Users,
  Wallet,
} from "lucide-react";
import type { IconType } from "../icon";

export type RibbonButton = {
  label: string;
  path: string;
  size: "large" | "small";
  icon: IconType;
  /** The function key that also opens it, shown under large buttons. */
  fkey?: string;
};

export type RibbonGroup = { label: string; buttons: readonly RibbonButton[] };

export type RibbonTab = { id: string; label: string; keyTip: string; groups: readonly RibbonGroup[] };

export const RIBBON_TABS: readonly RibbonTab[] = [
  {
    id: "home",
    label: "Home",
    keyTip: "H",
    groups: [
      { label: "Overview", buttons: [{ label: "Dashboard", path: "/", size: "large", icon: LayoutDashboard, fkey: "F10" }] },
      {
        label: "Create",
        buttons: [
          { label: "New Sale", path: "/sales/new", size: "large", icon: ReceiptIndianRupee, fkey: "F8" },
          { label: "New Purchase", path: "/purchases/new", size: "large", icon: ShoppingCart, fkey: "F9" },
          { label: "Payments", path: "/payments", size: "large", icon: HandCoins, fkey: "F5" },
        ],
      },
      {
        label: "Shortcuts",
        buttons: [
          { label: "Products", path: "/products", size: "small", icon: Package, fkey: "F2" },
          { label: "Customers", path: "/customers", size: "small", icon: Users, fkey: "F3" },
          { label: "Stock Ledger", path: "/stock-ledger", size: "small", icon: ClipboardList, fkey: "F4" },
          { label: "Suppliers", path: "/suppliers", size: "small", icon: Truck },
        ],
      },
    ],
  },
  {
    id: "masters",
    label: "Masters",
    keyTip: "M",
    groups: [
      {
        label: "Catalogue",
        buttons: [
          { label: "Products", path: "/products", size: "large", icon: Package, fkey: "F2" },
          { label: "Categories", path: "/categories", size: "small", icon: Boxes },
          { label: "Brands", path: "/brands", size: "small", icon: Tags },
          { label: "Units", path: "/units", size: "small", icon: Ruler },
          { label: "Tax Rates", path: "/tax-rates", size: "small", icon: BadgePercent },
        ],
      },
      {
        label: "Parties",
        buttons: [
          { label: "Customers", path: "/customers", size: "large", icon: Users, fkey: "F3" },
          { label: "Suppliers", path: "/suppliers", size: "large", icon: Truck },
        ],
      },
    ],
  },
  {
    id: "transactions",
    label: "Transactions",
    keyTip: "T",
    groups: [
      {
        label: "Sale",
        buttons: [
          { label: "Sales", path: "/sales", size: "large", icon: ReceiptIndianRupee },
          { label: "Sale Return", path: "/sales/returns", size: "small", icon: Undo2 },
        ],
      },
      {
        label: "Purchase",
        buttons: [
          { label: "Purchases", path: "/purchases", size: "large", icon: ShoppingCart },
          { label: "Purchase Return", path: "/purchases/returns", size: "small", icon: Undo2 },
        ],
      },
    ],
  },
  {
    id: "stock-money",
    label: "Stock & Money",
    keyTip: "S",
    groups: [
      {
        label: "Stock",
        buttons: [
          { label: "Stock Ledger", path: "/stock-ledger", size: "large", icon: ClipboardList, fkey: "F4" },
          { label: "Adjustment", path: "/stock-adjustment", size: "small", icon: SlidersHorizontal },
        ],
      },
      {
        label: "Money",
        buttons: [
          { label: "Payments", path: "/payments", size: "large", icon: HandCoins, fkey: "F5" },
          { label: "Expenses", path: "/expenses", size: "large", icon: Wallet, fkey: "F6" },
        ],
      },
      { label: "Trade", buttons: [{ label: "Wholesalers", path: "/trade", size: "large", icon: Network }] },
    ],
  },
  {
    id: "reports-tools",
    label: "Reports & Tools",
    keyTip: "R",
    groups: [
      { label: "Analysis", buttons: [{ label: "Reports", path: "/reports", size: "large", icon: ChartColumn, fkey: "F7" }] },
      {
        label: "Data",
        buttons: [
          { label: "Backup", path: "/backup", size: "large", icon: HardDriveDownload, fkey: "F11" },
          { label: "Restore", path: "/restore", size: "large", icon: History },
        ],
      },
      {
        label: "App",
        buttons: [
          { label: "Settings", path: "/settings", size: "large", icon: Settings, fkey: "F12" },
          { label: "About", path: "/about", size: "large", icon: Info, fkey: "F1" },
        ],
      },
    ],
  },
];

/**
 * The command key tips of one tab, button by button in the order of its groups: the first letter
 * of the label not yet taken in the tab, or the next number when every letter is taken.
 */
export function commandKeyTips(tab: RibbonTab): string[] {
  const used = new Set<string>();
  let counter = 1;
  const tips: string[] = [];
  for (const group of tab.groups) {
    for (const button of group.buttons) {
      const letters = button.label.toUpperCase().replace(/[^A-Z]/g, "");
      const letter = Array.from(letters).find((candidate) => !used.has(candidate));
      if (letter === undefined) {
        tips.push(String(counter));
        counter += 1;
      } else {
        used.add(letter);
        tips.push(letter);
      }
    }
  }
  return tips;
}

/** Whether a button's path fits the address: equal, or a parent of it ("/" fits only "/"). */
function fits(path: string, address: string): boolean {
  return path === address || (path !== "/" && address.startsWith(`${path}/`));
}

/** The length of the longest button path of the tab that fits the address, or -1 when none does. */
function bestFit(tab: RibbonTab, address: string): number {
  let length = -1;
  for (const group of tab.groups) {
    for (const button of group.buttons) {
      if (fits(button.path, address) && button.path.length > length) {
        length = button.path.length;
      }
    }
  }
  return length;
}

/**
 * The tab to show first for an address: the one holding the longest fitting button path; between
 * equally long ones the later tab; Home when nothing fits.
 */
export function tabForPath(address: string, tabs: readonly RibbonTab[] = RIBBON_TABS): string {
  let best: { id: string; length: number } | undefined;
  for (const tab of tabs) {
    const length = bestFit(tab, address);
    if (length >= 0 && (best === undefined || length >= best.length)) {
      best = { id: tab.id, length };
    }
  }
  return best?.id ?? "home";
}

/**
 * The tab after moving to an address: the ribbon follows the page, so a page reached by a function
 * key or a link shows the tab that holds it. The tab already shown stays when it holds the page as
 * well as any other tab does (Products from Home stays on Home), and when no tab holds the page.
 */
export function tabAfterNavigation(current: string, address: string, tabs: readonly RibbonTab[] = RIBBON_TABS): string {
  const best = tabForPath(address, tabs);
  const target = tabs.find((tab) => tab.id === best);
  if (target === undefined || bestFit(target, address) < 0) {
    return current;
  }
  const shown = tabs.find((tab) => tab.id === current);
  return shown !== undefined && bestFit(shown, address) === bestFit(target, address) ? current : best;
}

// The payments page keeps its filters in the address, so a filtered view survives navigation and
// the history print page opens with the same choice. These functions are shared with that page.
import { addDays, addYears, format, startOfMonth, subDays, subMonths, endOfMonth } from "date-fns";
import { formatDate } from "../../lib/format";
import { paymentModeLabel } from "../../lib/voucher/paymentStatus";

export const PERIODS = [
  { value: "today", label: "Today" },
  { value: "yesterday", label: "Yesterday" },
  { value: "this_week", label: "This week" },
  { value: "this_month", label: "This month" },
  { value: "last_month", label: "Last month" },
  { value: "this_fy", label: "This financial year" },
  { value: "last_fy", label: "Last financial year" },
  { value: "all", label: "All dates" },
  { value: "custom", label: "Custom dates" },
] as const;

export type Period = (typeof PERIODS)[number]["value"];

export const PAYMENT_MODES = ["cash", "upi", "card", "cheque", "bank"] as const;
export type PaymentMode = (typeof PAYMENT_MODES)[number];

export type Side = "all" | "sale" | "purchase";

export const SIDES: ReadonlyArray<{ value: Side; label: string; title?: string }> = [
  { value: "all", label: "All" },
  { value: "sale", label: "Sales", title: "Customers and counter sales" },
  { value: "purchase", label: "Purchases", title: "Suppliers" },
];

export type PaymentFilters = {
  period: Period;
  from: string | null;
  to: string | null;
  side: Side;
  /** "all", "walkin", "c:{customer id}" or "s:{supplier id}". */
  party: string;
  mode: PaymentMode | "";
  search: string;
};

export type HistoryFilter = {
  from: string | null;
  to: string | null;
  side: "sale" | "purchase" | null;
  customer_id: number | null;
  supplier_id: number | null;
  walk_in: boolean;
  mode: PaymentMode | null;
  search: string | null;
};

export const DEFAULT_PERIOD: Period = "this_month";
export const DEFAULT_FY_START_MONTH = 4;

function isPeriod(value: string | null): value is Period {
  return PERIODS.some((period) => period.value === value);
}

export function isPaymentMode(value: string | null | undefined): value is PaymentMode {
  return PAYMENT_MODES.some((mode) => mode === value);
}

const iso = (date: Date): string => format(date, "yyyy-MM-dd");

/** The dates a preset stands for, on the given local day; "custom" has none of its own. */
export function periodRange(period: Period, fyStartMonth: number, today: Date = new Date()): { from: string | null; to: string | null } {
  switch (period) {
    case "today":
      return { from: iso(today), to: iso(today) };
    case "yesterday": {
      const day = subDays(today, 1);
      return { from: iso(day), to: iso(day) };
    }
    case "this_week":
      return { from: iso(subDays(today, (today.getDay() + 6) % 7)), to: iso(today) };
    case "this_month":
      return { from: iso(startOfMonth(today)), to: iso(today) };
    case "last_month": {
      const previous = subMonths(startOfMonth(today), 1);
      return { from: iso(previous), to: iso(endOfMonth(previous)) };
    }
    case "this_fy":
    case "last_fy": {
      const year = today.getMonth() + 1 >= fyStartMonth ? today.getFullYear() : today.getFullYear() - 1;
      const start = new Date(year, fyStartMonth - 1, 1);
      if (period === "this_fy") {
        return { from: iso(start), to: iso(today) };
      }
      return { from: iso(addYears(start, -1)), to: iso(addDays(start, -1)) };
    }
    default:
      return { from: null, to: null };
  }
}

function nonEmpty(value: string | null): string | null {
  return value === null || value === "" ? null : value;
}

export function readPaymentFilters(query: string, fyStartMonth: number, today: Date = new Date()): PaymentFilters {
  const params = new URLSearchParams(query);
  const asked = params.get("period");
  const period = isPeriod(asked) ? asked : DEFAULT_PERIOD;
  const range = period === "custom" ? { from: nonEmpty(params.get("from")), to: nonEmpty(params.get("to")) } : periodRange(period, fyStartMonth, today);
  const side = params.get("side");
  const mode = params.get("mode");
  return {
    period,
    ...range,
    side: side === "sale" || side === "purchase" ? side : "all",
    party: nonEmpty(params.get("party")) ?? "all",
    mode: isPaymentMode(mode) ? mode : "",
    search: params.get("q") ?? "",
  };
}

/** The query string of the filters, holding only what differs from the defaults ("" when nothing does). */
export function writePaymentFilters(filters: PaymentFilters): string {
  const params = new URLSearchParams();
  if (filters.period !== DEFAULT_PERIOD) {
    params.set("period", filters.period);
  }
  if (filters.period === "custom") {
    if (filters.from !== null) {
      params.set("from", filters.from);
    }
    if (filters.to !== null) {
      params.set("to", filters.to);
    }
  }
  if (filters.side !== "all") {
    params.set("side", filters.side);
  }
  if (filters.party !== "all") {
    params.set("party", filters.party);
  }
  if (filters.mode !== "") {
    params.set("mode", filters.mode);
  }
  if (filters.search !== "") {
    params.set("q", filters.search);
  }
  return params.toString();
}

function partyId(party: string, prefix: "c:" | "s:"): number | null {
  if (!party.startsWith(prefix)) {
    return null;
  }
  const id = Number(party.slice(2));
  return Number.isInteger(id) ? id : null;
}

export function toHistoryFilter(filters: PaymentFilters): HistoryFilter {
  const search = filters.search.trim();
  return {
    from: filters.from,
    to: filters.to,
    side: filters.side === "all" ? null : filters.side,
    customer_id: partyId(filters.party, "c:"),
    supplier_id: partyId(filters.party, "s:"),
    walk_in: filters.party === "walkin",
    mode: filters.mode === "" ? null : filters.mode,
    search: search === "" ? null : search,
  };
}

/** Whether a chosen party still belongs on the side: walk-in and customers on sales, suppliers on purchases. */
export function partyFitsSide(party: string, side: Side): boolean {
  if (side === "all" || party === "all") {
    return true;
  }
  return side === "sale" ? party === "walkin" || party.startsWith("c:") : party.startsWith("s:");
}

/** Side, party, mode or search set: what "Clear" resets. */
/** How many of side, party, mode and search narrow the list (the period is told apart, in the summary). */
export function activeFilterCount(filters: PaymentFilters): number {
  return [filters.side !== "all", filters.party !== "all", filters.mode !== "", filters.search.trim() !== ""].filter(Boolean).length;
}

export function hasNarrowingFilter(filters: PaymentFilters): boolean {
  return activeFilterCount(filters) > 0;
}

export function periodText(from: string | null, to: string | null): string {
  if (from !== null && to !== null) {
    return from === to ? formatDate(from) : `${formatDate(from)} to ${formatDate(to)}`;
  }
  if (from !== null) {
    return `From ${formatDate(from)}`;
  }
  return to !== null ? `Up to ${formatDate(to)}` : "All dates";
}

const SIDE_SCOPES: Readonly<Record<Side, string>> = {
  all: "Sales and purchases",
  sale: "Sales side (customers)",
  purchase: "Purchase side (suppliers)",
};

/** What the filters cover, in words, for the print page's heading. */
export function scopeText(filters: PaymentFilters, partyName?: string | null): string {
  const parts: string[] = [];
  if (filters.party === "walkin") {
    parts.push("Walk-in customers");
  } else if (filters.party !== "all" && partyName !== undefined && partyName !== null && partyName !== "") {
    parts.push(partyName);
  } else {
    parts.push(SIDE_SCOPES[filters.side]);
  }
  if (filters.mode !== "") {
    parts.push(`${paymentModeLabel(filters.mode)} only`);
  }
  const search = filters.search.trim();
  if (search !== "") {
    parts.push(`“${search}”`);
  }
  return parts.join(" · ");
}

import { X } from "lucide-react";
import { Button } from "../../components/Button";
import { DateInput, Field, Select } from "../../components/form";
import { Picker, type PickerOption } from "../../components/Picker";
import { SegmentedControl } from "../../components/SegmentedControl";
import { todayIso } from "../../lib/format";
import { paymentModeLabel } from "../../lib/voucher/paymentStatus";
import {
  hasNarrowingFilter,
  isPaymentMode,
  PAYMENT_MODES,
  partyFitsSide,
  periodRange,
  PERIODS,
  SIDES,
  type PaymentFilters,
  type Period,
  type Side,
} from "./paymentFilters";
import type { PartyOption } from "./types";
import { SearchField } from "../../components/SearchField";

export type PaymentFilterBarProps = {
  filters: PaymentFilters;
  fyStartMonth: number;
  customers: readonly PartyOption[];
  suppliers: readonly PartyOption[];
  onChange: (filters: PaymentFilters) => void;
};

function sublabel(kind: string | null, phone: string | null | undefined): string | undefined {
  const parts = [kind, phone].filter((part): part is string => part !== null && part !== undefined && part !== "");
  return parts.length === 0 ? undefined : parts.join(" · ");
}

/** The party list for a side: walk-in and customers unless it is purchases, suppliers unless it is sales. */
export function partyFilterOptions(side: Side, customers: readonly PartyOption[], suppliers: readonly PartyOption[]): Array<PickerOption<string>> {
  const first = side === "sale" ? "All customers" : side === "purchase" ? "All suppliers" : "All parties";
  const options: Array<PickerOption<string>> = [{ value: "all", label: first }];
  const option = (prefix: string, party: PartyOption, kind: string): PickerOption<string> => {
    const sub = sublabel(side === "all" ? kind : null, party.phone);
    return { value: `${prefix}${party.id}`, label: party.name, ...(sub !== undefined ? { sublabel: sub } : {}) };
  };
  if (side !== "purchase") {
    options.push({ value: "walkin", label: "Walk-in customers", sublabel: "Counter sales" });
    options.push(...customers.map((party) => option("c:", party, "Customer")));
  }
  if (side !== "sale") {
    options.push(...suppliers.map((party) => option("s:", party, "Supplier")));
  }
  return options;
}

export function PaymentFilterBar({ filters, fyStartMonth, customers, suppliers, onChange }: PaymentFilterBarProps) {
  const set = (change: Partial<PaymentFilters>) => onChange({ ...filters, ...change });
  const typedDate = (which: "from" | "to", text: string) => set({ period: "custom", [which]: text === "" ? null : text });

  return (
    <div className="mb-3 flex flex-wrap items-end gap-3" role="search" aria-label="Filters">
      <Field label="Period" className="w-44">
        <Select
          value={filters.period}
          onChange={(event) => {
            const period = event.target.value as Period;
            set(period === "custom" ? { period } : { period, ...periodRange(period, fyStartMonth) });
          }}
        >
          {PERIODS.map((period) => (
            <option key={period.value} value={period.value}>
              {period.label}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="From" className="w-40">
        <DateInput unreadable="blank" max={filters.to ?? todayIso()} value={filters.from ?? ""} onChange={(event) => typedDate("from", event.target.value)} />
      </Field>
      <Field label="To" className="w-40">
        <DateInput unreadable="blank" min={filters.from ?? undefined} value={filters.to ?? ""} onChange={(event) => typedDate("to", event.target.value)} />
      </Field>
      <div className="flex flex-col gap-1">
        <span className="text-[0.8125rem] font-semibold">Side</span>
        <SegmentedControl<Side>
          label="Side"
          value={filters.side}
          options={SIDES}
          onChange={(side) => set({ side, party: partyFitsSide(filters.party, side) ? filters.party : "all" })}
        />
      </div>
      <Field label="Party" className="w-56">
        <Picker<string>
          aria-label="Party"
          placeholder="All parties"
          value={filters.party}
          options={partyFilterOptions(filters.side, customers, suppliers)}
          onChange={(party) => set({ party })}
        />
      </Field>
      <Field label="Mode" className="w-40">
        <Select value={filters.mode} onChange={(event) => set({ mode: isPaymentMode(event.target.value) ? event.target.value : "" })}>
          <option value="">All modes</option>
          {PAYMENT_MODES.map((mode) => (
            <option key={mode} value={mode}>
              {paymentModeLabel(mode)}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="Search" className="min-w-48 flex-1">
        <SearchField pageSearch placeholder="Voucher, party, ref…" value={filters.search} onChange={(search) => set({ search })} className="" />
      </Field>
      {hasNarrowingFilter(filters) && (
        <Button variant="subtle" icon={X} onClick={() => set({ side: "all", party: "all", mode: "", search: "" })}>
          Clear
        </Button>
      )}
    </div>
  );
}

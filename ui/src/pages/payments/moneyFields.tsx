// Pieces the money forms share: payments and expenses take rupees, a mode and a date the same way.
import type { ReactNode, Ref } from "react";
import { ArrowLeft } from "lucide-react";
import { Button } from "../../components/Button";
import { Card } from "../../components/display";
import { NumberInput, Select, TextInput } from "../../components/form";
import { todayIso } from "../../lib/format";
import { PAYMENT_MODES } from "./paymentFilters";

/** A form shown in place of its list: a way back, the heading, and the form on a card. */
export function FormFrame({ heading, onBack, children }: { heading: string; onBack: () => void; children: ReactNode }) {
  return (
    <div className="mx-auto w-full max-w-2xl">
      <Button variant="subtle" size="sm" icon={ArrowLeft} onClick={onBack} className="-ml-2 mb-2">
        Back
      </Button>
      <h1 className="mb-4 text-[1.375rem] font-bold">{heading}</h1>
      <Card className="p-5">{children}</Card>
    </div>
  );
}

/** Rupees as typed, to the paisa; the text stays as typed until the form reads it. */
export function RupeeInput({ value, onChange, ref }: { value: string; onChange: (text: string) => void; ref?: Ref<HTMLInputElement> }) {
  return <NumberInput ref={ref} placeholder="0.00" value={value} onChange={(event) => onChange(event.target.value)} />;
}

/** The modes as the forms list them, in capitals. */
export function ModeSelect({ value, onChange, modes = PAYMENT_MODES }: { value: string; onChange: (mode: string) => void; modes?: readonly string[] }) {
  return (
    <Select value={value} onChange={(event) => onChange(event.target.value)}>
      {modes.map((mode) => (
        <option key={mode} value={mode}>
          {mode.toUpperCase()}
        </option>
      ))}
    </Select>
  );
}

/** A business date: today or earlier. */
export function PastDateInput({ value, onChange }: { value: string; onChange: (date: string) => void }) {
  return <TextInput type="date" max={todayIso()} value={value} onChange={(event) => onChange(event.target.value)} />;
}

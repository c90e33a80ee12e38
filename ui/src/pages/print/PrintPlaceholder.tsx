import { Printer } from "lucide-react";
import { EmptyState } from "../../components/display";

/** The printable documents open without the frame; their layouts arrive with printing. */
export function PrintPlaceholder({ what }: { what: string }) {
  return (
    <div className="h-full bg-surface">
      <EmptyState icon={Printer} title={`The printable ${what} will be here`} description="Printing is not available in this version yet." />
    </div>
  );
}

import { useRef, type ReactNode } from "react";
import { Save } from "lucide-react";
import { Button } from "../../components/Button";
import { useFormSaveShortcut } from "../../components/ShortcutProvider";
import { cx } from "../../lib/cx";

/**
 * The two buttons under every master form; Save waits while the core is still answering, and
 * Ctrl+S presses it. The bar is marked as one no toast may cover.
 */
export function FormActions({ submitting, onCancel, children }: { submitting: boolean; onCancel: () => void; children?: ReactNode }) {
  const bar = useRef<HTMLDivElement>(null);
  useFormSaveShortcut(bar);
  return (
    <div ref={bar} data-action-bar="" className="mt-6 flex items-center justify-end gap-2 border-t border-stroke pt-4 [&>button]:min-w-[6.5rem]">
      {children}
      <Button variant="standard" onClick={onCancel}>
        Cancel
      </Button>
      <Button type="submit" variant="accent" icon={Save} loading={submitting}>
        Save
      </Button>
    </div>
  );
}

/** A group of fields under a small capital heading, on the form's two columns. */
export function FormSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2.5">
      <h3 className="border-b border-stroke pb-1 text-[0.6875rem] font-bold uppercase tracking-[0.08em] text-muted">{title}</h3>
      <FormGrid>{children}</FormGrid>
    </section>
  );
}

/** Two columns of fields without a heading (one column when `single`). */
export function FormGrid({ children, single = false }: { children: ReactNode; single?: boolean }) {
  return <div className={cx("grid gap-x-4 gap-y-3", single ? "grid-cols-1" : "grid-cols-2")}>{children}</div>;
}

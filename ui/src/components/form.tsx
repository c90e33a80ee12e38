import {
  createContext,
  useContext,
  useId,
  type ComponentPropsWithRef,
  type ReactNode,
} from "react";
import { CircleAlert } from "lucide-react";
import { cx } from "../lib/cx";
import { readBox } from "../lib/parse";

type FieldContextValue = { id: string; describedBy: string | undefined; invalid: boolean; required: boolean };

const FieldContext = createContext<FieldContextValue | null>(null);

/** The id and state of the field a control sits in, so the control needs no wiring of its own. */
function useFieldContext(): FieldContextValue | null {
  return useContext(FieldContext);
}

export type FieldProps = {
  label: ReactNode;
  required?: boolean;
  error?: string | null | undefined;
  hint?: ReactNode;
  className?: string;
  children: ReactNode;
};

/** A label above its control, and under it the error (announced) or, without one, the hint. */
export function Field({ label, required = false, error, hint, className, children }: FieldProps) {
  const id = useId();
  const messageId = `${id}-message`;
  const hasError = typeof error === "string" && error !== "";
  const hasMessage = hasError || hint !== undefined;
  return (
    <FieldContext.Provider value={{ id, describedBy: hasMessage ? messageId : undefined, invalid: hasError, required }}>
      <div className={cx("flex min-w-0 flex-col gap-1", className)}>
        <label htmlFor={id} className="text-[0.8125rem] font-semibold text-fg">
          {label}
          {required && (
            <span className="ml-0.5 text-critical" aria-hidden="true">
              *
            </span>
          )}
        </label>
        {children}
        {hasError ? (
          <p id={messageId} role="alert" className="flex items-center gap-1 text-[0.75rem] font-medium text-critical">
            <CircleAlert size={13} aria-hidden={true} className="shrink-0" />
            {error}
          </p>
        ) : (
          hint !== undefined && (
            <p id={messageId} className="text-[0.75rem] text-muted">
              {hint}
            </p>
          )
        )}
      </div>
    </FieldContext.Provider>
  );
}

const BOX =
  "fv-control w-full min-w-0 rounded-[0.3125rem] border border-stroke border-b-stroke-strong bg-surface px-2.5 text-[0.875rem] text-fg placeholder:text-muted/80 outline-none transition-[box-shadow,border-color] duration-(--fv-motion-1) hover:border-stroke-strong/70 focus:border-b-accent focus:shadow-[inset_0_-1px_0_var(--fv-accent)] disabled:opacity-55 aria-invalid:border-b-critical aria-invalid:shadow-[inset_0_-1px_0_var(--fv-critical)]";

function useControlProps(id: string | undefined, invalid: boolean | undefined) {
  const field = useFieldContext();
  return {
    id: id ?? field?.id,
    "aria-describedby": field?.describedBy,
    "aria-invalid": invalid ?? field?.invalid ?? undefined,
    "aria-required": field?.required === true ? true : undefined,
  };
}

export type TextInputProps = ComponentPropsWithRef<"input"> & { invalid?: boolean | undefined };

/**
 * A single-line text box. Asked for a number box (type "number") it gives the number box below:
 * the platform's own number input hands the page an empty value for text it cannot read and drops
 * a typed minus, so "12..5" in a money box would arrive as blank.
 */
export function TextInput({ id, invalid, className, type = "text", ...rest }: TextInputProps) {
  const control = useControlProps(id, invalid);
  if (type === "number") {
    return <NumberInput id={id} invalid={invalid} className={className} {...rest} />;
  }
  return <input type={type} className={cx(BOX, "h-(--fv-control-h)", className)} {...control} {...rest} />;
}

export type NumberInputProps = Omit<ComponentPropsWithRef<"input">, "type" | "inputMode"> & { invalid?: boolean | undefined };

/**
 * The box for money, quantities, rates and percentages. It is a text box on the decimal keypad, so
 * the page reads exactly what was typed and the form's check refuses what is not a number: no key
 * is swallowed (a swallowed minus or "e" would turn "-5" into 5 and "1e3" into 13) and no text is
 * handed on as blank. Text that cannot be read marks the box at once; the form says why on save.
 */
export function NumberInput({ id, invalid, className, value, ...rest }: NumberInputProps) {
  const control = useControlProps(id, invalid);
  const unreadable = typeof value === "string" && readBox(value) === "unreadable";
  return (
    <input
      type="text"
      inputMode="decimal"
      autoComplete="off"
      spellCheck={false}
      className={cx(BOX, "h-(--fv-control-h) text-right tabular-nums", className)}
      value={value}
      {...control}
      aria-invalid={control["aria-invalid"] === true || unreadable || undefined}
      {...rest}
    />
  );
}

export type TextAreaProps = ComponentPropsWithRef<"textarea"> & { invalid?: boolean };

export function TextArea({ id, invalid, className, rows = 3, ...rest }: TextAreaProps) {
  const control = useControlProps(id, invalid);
  return <textarea rows={rows} className={cx(BOX, "resize-y py-2 leading-snug", className)} {...control} {...rest} />;
}

export type SelectProps = ComponentPropsWithRef<"select"> & { invalid?: boolean };

/** The platform's drop-down list, dressed as a text box. */
export function Select({ id, invalid, className, children, ...rest }: SelectProps) {
  const control = useControlProps(id, invalid);
  return (
    <select className={cx(BOX, "h-(--fv-control-h) cursor-default pr-7", className)} {...control} {...rest}>
      {children}
    </select>
  );
}

export type CheckboxProps = Omit<ComponentPropsWithRef<"input">, "type"> & { label: ReactNode };

export function Checkbox({ label, className, id, ...rest }: CheckboxProps) {
  const generated = useId();
  const inputId = id ?? generated;
  return (
    <label htmlFor={inputId} className={cx("inline-flex cursor-default select-none items-center gap-2 text-[0.875rem]", className)}>
      <input id={inputId} type="checkbox" className="fv-control size-4 cursor-default rounded accent-(--fv-accent)" {...rest} />
      <span>{label}</span>
    </label>
  );
}

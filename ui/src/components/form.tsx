import {
  createContext,
  useCallback,
  useContext,
  useId,
  useRef,
  useState,
  type ChangeEvent,
  type ComponentPropsWithRef,
  type FocusEvent,
  type ReactNode,
} from "react";
import { CircleAlert } from "lucide-react";
import { cx } from "../lib/cx";
import { readBox, readDate } from "../lib/parse";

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
  "fv-control w-full min-w-0 rounded-[0.3125rem] border border-stroke border-b-stroke-strong bg-surface px-2.5 text-[0.875rem] text-fg placeholder:text-muted/80 outline-none fv-underline transition-[border-color] duration-(--fv-motion-1) hover:border-stroke-strong/70 focus:border-b-accent disabled:opacity-55 aria-invalid:border-b-critical";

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
 * a typed minus, so "12..5" in a money box would arrive as blank. Asked for a date box (type
 * "date") it gives the date box below, which reads a date typed in one go.
 */
export function TextInput({ id, invalid, className, type = "text", ...rest }: TextInputProps) {
  const control = useControlProps(id, invalid);
  if (type === "number") {
    return <NumberInput id={id} invalid={invalid} className={className} {...rest} />;
  }
  if (type === "date") {
    return <DateInput id={id} invalid={invalid} className={className} {...(rest as DateInputProps)} />;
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

/** "YYYY-MM-DD" as the box shows it, day first; any other text as it is. */
export function dateBoxText(value: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  return match === null ? value : `${match[3]}/${match[2]}/${match[1]}`;
}

/**
 * What the page is handed while the text is not a date yet: the text itself ("keep"), so a form's
 * date check refuses it by name instead of taking the box as left blank (a blank lock date unlocks
 * the books); or blank ("blank"), for a filter that would otherwise send half a date with every key.
 */
export type UnreadableDate = "keep" | "blank";

export type DateInputProps = Omit<ComponentPropsWithRef<"input">, "type" | "value" | "defaultValue" | "onChange" | "onBlur"> & {
  /** "YYYY-MM-DD", blank, or (with "keep") text that is not a date; leave it out for a registered form field. */
  value?: string | undefined;
  /** The event's target holds the date as "YYYY-MM-DD" in `value`, with the field's `name`. */
  onChange?: ((event: ChangeEvent<HTMLInputElement>) => void) | undefined;
  onBlur?: ((event: FocusEvent<HTMLInputElement>) => void) | undefined;
  invalid?: boolean | undefined;
  unreadable?: UnreadableDate | undefined;
};

/** The input's own value, past the accessor the date box puts on its hidden input. */
function nativeValue(): PropertyDescriptor {
  return Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!;
}

function setNative(element: HTMLInputElement, value: string): void {
  nativeValue().set!.call(element, value);
}

/**
 * The date box: a text box that reads a date as it is typed at a counter ("8/12/26", "081226",
 * "10-12-2026") and hands the page "YYYY-MM-DD". It shows the date day first and writes it out in
 * full once the focus leaves. The platform's date box fills its day, month and year one part at a
 * time, so "10122026" typed in one go piled into the day.
 *
 * The date the page sees lives in a hidden input, which is also what a form library registers:
 * a value the form writes there (its defaults, a reset) shows in the box, and the event a change
 * hands on has that input as its target.
 */
export function DateInput({
  id,
  ref,
  value,
  onChange,
  onBlur,
  name,
  invalid,
  unreadable = "keep",
  className,
  placeholder = "DD/MM/YYYY",
  onFocus,
  onMouseDown,
  onMouseUp,
  ...rest
}: DateInputProps) {
  const [text, setText] = useState(() => dateBoxText(value ?? ""));
  const [settled, setSettled] = useState(true);
  const [seen, setSeen] = useState(value);
  const handed = useRef<string | undefined>(value);
  const hidden = useRef<HTMLInputElement | null>(null);
  const box = useRef<HTMLInputElement | null>(null);
  // Set by the press that brings the focus in: its release keeps the whole date selected, where
  // the platform would put the caret at the point clicked.
  const focusingPress = useRef(false);

  // A date the page sets itself (a loaded voucher, a cleared form) replaces what the box shows;
  // the box's own date coming back does not, so typing is never rewritten under the cursor.
  if (value !== seen) {
    setSeen(value);
    if (value !== undefined && value !== handed.current) {
      handed.current = value;
      setText(dateBoxText(value));
    }
  }

  const attachHidden = useCallback(
    (element: HTMLInputElement | null) => {
      hidden.current = element;
      if (element !== null) {
        // A form library writes its values straight into the input it registered; the box shows them.
        Object.defineProperty(element, "value", {
          configurable: true,
          get: () => nativeValue().get!.call(element) as string,
          set: (next: unknown) => {
            const written = next === null || next === undefined ? "" : String(next);
            setNative(element, written);
            handed.current = written;
            setText(dateBoxText(written));
          },
        });
        // Its "focus the field in error" lands in the box.
        element.focus = () => box.current?.focus();
      }
      if (typeof ref === "function") {
        ref(element);
      } else if (ref !== null && ref !== undefined) {
        (ref as { current: HTMLInputElement | null }).current = element;
      }
    },
    [ref],
  );

  const hand = (next: string) => {
    if (next === handed.current) return;
    handed.current = next;
    const target = hidden.current;
    if (target === null) return;
    setNative(target, next);
    onChange?.({ target, currentTarget: target, type: "change" } as unknown as ChangeEvent<HTMLInputElement>);
  };

  const typed = (event: ChangeEvent<HTMLInputElement>) => {
    const now = event.target.value;
    setText(now);
    setSettled(false);
    const trimmed = now.trim();
    hand(trimmed === "" ? "" : (readDate(trimmed) ?? (unreadable === "keep" ? trimmed : "")));
  };

  const left = () => {
    setSettled(true);
    const date = readDate(text);
    if (date !== null) setText(dateBoxText(date));
    const target = hidden.current;
    if (target !== null) onBlur?.({ target, currentTarget: target, type: "blur" } as unknown as FocusEvent<HTMLInputElement>);
  };

  const control = useControlProps(id, invalid);
  const unread = settled && text.trim() !== "" && readDate(text) === null;
  return (
    <>
      <input
        ref={box}
        type="text"
        data-date-box=""
        autoComplete="off"
        spellCheck={false}
        placeholder={placeholder}
        className={cx(BOX, "h-(--fv-control-h) tabular-nums", className)}
        {...control}
        {...rest}
        aria-invalid={control["aria-invalid"] === true || unread || undefined}
        value={text}
        onChange={typed}
        onBlur={left}
        // A date is replaced, not edited: reached by Tab or a click, the whole date is selected, so
        // digits typed next are the new date instead of running on from the old one.
        onFocus={(event) => {
          event.currentTarget.select();
          onFocus?.(event);
        }}
        onMouseDown={(event) => {
          focusingPress.current = document.activeElement !== event.currentTarget;
          onMouseDown?.(event);
        }}
        onMouseUp={(event) => {
          if (focusingPress.current) {
            focusingPress.current = false;
            event.preventDefault();
            event.currentTarget.select();
          }
          onMouseUp?.(event);
        }}
      />
      <input type="hidden" ref={attachHidden} name={name} />
    </>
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

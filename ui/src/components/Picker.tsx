import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { ChevronDown, Plus } from "lucide-react";
import { cx } from "../lib/cx";

export type PickerOption<V> = { value: V; label: string; sublabel?: string };

export type PickerProps<V> = {
  value: V | null | undefined;
  onChange: (value: V, option: PickerOption<V>) => void;
  options: ReadonlyArray<PickerOption<V>>;
  placeholder?: string;
  disabled?: boolean;
  invalid?: boolean;
  /** Offers a last row that creates a record from the typed text. */
  onCreate?: (text: string) => void;
  createLabel?: string;
  /** Leaves the matching to the page: it gets the typed text after a pause and supplies the options. */
  onSearch?: (text: string) => void;
  /** The chosen option when it is no longer among `options` (it came from an earlier search). */
  selectedOption?: PickerOption<V> | null;
  id?: string;
  "aria-label"?: string;
};

const SEARCH_PAUSE_MS = 150;

// Only one list is ever open: opening one closes whichever was open before.
let closeOpenList: (() => void) | null = null;

type Row<V> = { kind: "option"; option: PickerOption<V> } | { kind: "create"; text: string };

function includesText(haystack: string | undefined, needle: string): boolean {
  return haystack !== undefined && haystack.toLowerCase().includes(needle);
}

/** The rows the open list shows for the typed text: the matches, then a create row when offered. */
export function pickerRows<V>(
  options: ReadonlyArray<PickerOption<V>>,
  typed: string,
  filterLocally: boolean,
  canCreate: boolean,
): Array<Row<V>> {
  const text = typed.trim();
  const needle = text.toLowerCase();
  const shown = filterLocally && needle !== "" ? options.filter((o) => includesText(o.label, needle) || includesText(o.sublabel, needle)) : options;
  const rows: Array<Row<V>> = shown.map((option) => ({ kind: "option", option }));
  if (canCreate && text !== "" && !options.some((o) => o.label.trim().toLowerCase() === needle)) {
    rows.push({ kind: "create", text });
  }
  return rows;
}

/** A searchable single-choice list. */
export function Picker<V>({
  value,
  onChange,
  options,
  placeholder = "Select…",
  disabled = false,
  invalid = false,
  onCreate,
  createLabel = "Create",
  onSearch,
  selectedOption,
  id,
  "aria-label": ariaLabel,
}: PickerProps<V>) {
  const listId = useId();
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [highlight, setHighlight] = useState(0);
  const [rect, setRect] = useState<DOMRect | null>(null);

  const selected = options.find((option) => Object.is(option.value, value)) ?? (value != null ? selectedOption : undefined) ?? undefined;
  const rows = pickerRows(options, text, onSearch === undefined, onCreate !== undefined);

  const close = () => {
    setOpen(false);
    setText("");
  };
  const closeRef = useRef(close);
  closeRef.current = close;

  const openList = () => {
    if (!open) {
      setOpen(true);
      setHighlight(0);
    }
  };

  const pick = (row: Row<V>) => {
    close();
    if (row.kind === "option") {
      onChange(row.option.value, row.option);
    } else {
      onCreate?.(row.text);
    }
  };

  // The page hears of the typed text once typing pauses.
  useEffect(() => {
    if (onSearch === undefined || !open) {
      return undefined;
    }
    const timer = window.setTimeout(() => onSearch(text.trim()), SEARCH_PAUSE_MS);
    return () => window.clearTimeout(timer);
    // onSearch is the page's callback; a new identity alone must not restart the wait.
  }, [text, open]);

  useLayoutEffect(() => {
    if (!open) {
      return undefined;
    }
    const closeThis = () => closeRef.current();
    closeOpenList?.();
    closeOpenList = closeThis;
    const place = () => setRect(inputRef.current?.getBoundingClientRect() ?? null);
    place();
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (!inputRef.current?.parentElement?.contains(target) && !listRef.current?.contains(target)) {
        close();
      }
    };
    document.addEventListener("mousedown", onPress);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
      document.removeEventListener("mousedown", onPress);
      if (closeOpenList === closeThis) closeOpenList = null;
    };
  }, [open]);

  useEffect(() => {
    listRef.current?.querySelector(`[data-index="${highlight}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [highlight, open]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    switch (event.key) {
      case "ArrowDown":
        event.preventDefault();
        if (!open) {
          openList();
        } else {
          setHighlight((index) => Math.min(index + 1, Math.max(rows.length - 1, 0)));
        }
        break;
      case "ArrowUp":
        event.preventDefault();
        setHighlight((index) => Math.max(index - 1, 0));
        break;
      case "Enter": {
        const row = rows[highlight];
        if (open && row !== undefined) {
          event.preventDefault();
          pick(row);
        }
        break;
      }
      case "Escape":
        if (open || text !== "") {
          // Keep the key here, so a surrounding dialog stays open.
          event.preventDefault();
          event.stopPropagation();
        }
        close();
        break;
      default:
        break;
    }
  };

  const activeId = open && rows[highlight] !== undefined ? `${listId}-row-${highlight}` : undefined;

  return (
    <div className="relative min-w-0">
      <input
        ref={inputRef}
        id={id}
        role="combobox"
        aria-label={ariaLabel}
        aria-expanded={open}
        aria-controls={listId}
        aria-autocomplete="list"
        aria-activedescendant={activeId}
        aria-invalid={invalid || undefined}
        disabled={disabled}
        autoComplete="off"
        spellCheck={false}
        value={open ? text : (selected?.label ?? "")}
        placeholder={open ? (selected?.label ?? placeholder) : placeholder}
        onChange={(event) => {
          setText(event.target.value);
          setHighlight(0);
          setOpen(true);
        }}
        onFocus={openList}
        onClick={openList}
        // However the focus leaves (Tab, Enter moving on, a click elsewhere), the list goes with
        // it; clicks on the list itself keep the focus in the box.
        onBlur={close}
        onKeyDown={onKeyDown}
        className={cx(
          "fv-control h-(--fv-control-h) w-full min-w-0 rounded-[0.3125rem] border border-stroke border-b-stroke-strong bg-surface pl-2.5 pr-8 text-[0.875rem] text-fg outline-none placeholder:text-muted/80 hover:border-stroke-strong/70 focus:border-b-accent focus:shadow-[inset_0_-1px_0_var(--fv-accent)] disabled:opacity-55",
          invalid && "border-b-critical shadow-[inset_0_-1px_0_var(--fv-critical)]",
        )}
      />
      <ChevronDown size={16} aria-hidden={true} className="pointer-events-none absolute right-2.5 top-1/2 -translate-y-1/2 text-muted" />
      {open &&
        createPortal(
          <ul
            ref={listRef}
            id={listId}
            role="listbox"
            className="fv-fade-in fixed z-[900] max-h-[18rem] min-w-[16rem] overflow-y-auto rounded-md border border-stroke bg-surface py-1 shadow-(--fv-shadow)"
            style={rect === null ? undefined : { left: rect.left, top: rect.bottom + 4, width: rect.width }}
            onMouseDown={(event) => event.preventDefault()}
          >
            {rows.length === 0 && <li className="px-3 py-2 text-[0.8125rem] text-muted">No matches</li>}
            {rows.map((row, index) => (
              <li
                key={row.kind === "option" ? `o-${String(row.option.value)}` : "create"}
                id={`${listId}-row-${index}`}
                data-index={index}
                role="option"
                aria-selected={index === highlight}
                onMouseMove={() => setHighlight(index)}
                onClick={() => pick(row)}
                className={cx(
                  "mx-1 flex cursor-default flex-col rounded-[0.25rem] px-2.5 py-1.5",
                  index === highlight && "bg-hover",
                  row.kind === "option" && Object.is(row.option.value, value) && "font-semibold",
                )}
              >
                {row.kind === "option" ? (
                  <>
                    <span className="truncate text-[0.875rem]">{row.option.label}</span>
                    {row.option.sublabel !== undefined && <span className="truncate text-[0.75rem] text-muted">{row.option.sublabel}</span>}
                  </>
                ) : (
                  <span className="flex items-center gap-1.5 text-[0.875rem] font-semibold text-accent-text">
                    <Plus size={14} aria-hidden={true} />
                    {`${createLabel} “${row.text}”`}
                  </span>
                )}
              </li>
            ))}
          </ul>,
          document.body,
        )}
    </div>
  );
}

/** The picker under the name some pages use for it. */
export const Combobox = Picker;

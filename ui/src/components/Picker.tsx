import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type Ref } from "react";
import { createPortal, flushSync } from "react-dom";
import { ChevronDown, Plus } from "lucide-react";
import { cx } from "../lib/cx";
import { endsScannedCode, holdKeysForAFrame, holdKeysUntil } from "../lib/typeAhead";

export type PickerOption<V> = { value: V; label: string; sublabel?: string };

/** How an option was taken: Enter or a click ("pick"), or Tab moving on from the box ("tab"). */
export type PickedBy = "pick" | "tab";

export type PickerProps<V> = {
  value: V | null | undefined;
  /** A page that moves the focus after a choice leaves it where it is when `by` is "tab": Tab moves it on. */
  onChange: (value: V, option: PickerOption<V>, by: PickedBy) => void;
  options: ReadonlyArray<PickerOption<V>>;
  placeholder?: string;
  disabled?: boolean;
  invalid?: boolean;
  /** Offers a last row that creates a record from the typed text. */
  onCreate?: (text: string) => void;
  createLabel?: string;
  /** Leaves the matching to the page: it gets the typed text after a pause and supplies the options. */
  onSearch?: (text: string) => void;
  /**
   * With `onSearch`: the text the options shown are the page's answer to, whoever asked for it;
   * null while they answer none yet. An Enter on that text is answered at once.
   */
  answers?: string | null;
  /**
   * With `onSearch`: the text the page's search failed for, whoever asked for it; null while none
   * has. An Enter waiting for the matches of that text settles without them.
   */
  searchFailed?: string | null;
  /** The chosen option when it is no longer among `options` (it came from an earlier search). */
  selectedOption?: PickerOption<V> | null;
  id?: string;
  "aria-label"?: string;
  /** The text box, for a form that puts the focus there first. */
  inputRef?: Ref<HTMLInputElement>;
};

const SEARCH_PAUSE_MS = 150;
/**
 * How long an Enter waits for the page's matches before the list says it is still searching. It
 * changes only what the list says: the Enter waits on for the answer, or for the search to fail.
 */
export const SAY_SEARCHING_MS = 1000;

// A long list (a book's every bill) draws only the rows in view and a spacer for the rest, so the
// box opens and filters at once however many choices it has. Short lists are drawn whole.
export const WINDOW_FROM = 200;
const LIST_PX = 288;
const OVERDRAW = 8;

/** The slice of rows a windowed list draws for its scroll position: [first, end). */
export function windowRange(count: number, scrollTop: number, rowPx: number, viewPx: number = LIST_PX): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / rowPx) - OVERDRAW);
  const end = Math.min(count, Math.ceil((scrollTop + viewPx) / rowPx) + OVERDRAW);
  return [first, Math.max(first, end)];
}

// Only one list is ever open: opening one closes whichever was open before.
let closeOpenList: (() => void) | null = null;

export type PickerRow<V> = { kind: "option"; option: PickerOption<V> } | { kind: "create"; text: string };
type Row<V> = PickerRow<V>;

function includesText(haystack: string | undefined, needle: string): boolean {
  return haystack !== undefined && haystack.toLowerCase().includes(needle);
}

function fitsText<V>(row: Row<V>, needle: string): boolean {
  return row.kind === "option" && (includesText(row.option.label, needle) || includesText(row.option.sublabel, needle));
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

/**
 * What Tab (or Shift+Tab) out of the box does with the text typed into it: "take" the row, as Enter
 * would; "keep" the text in the box, marked, with nothing chosen; or "leave" as it is (nothing typed).
 * `settled` says the rows answer the typed text: always so when the box filters its own options,
 * and only once the page's matches for it have come when the page searches. Until then a row is
 * taken only when the text itself is in its label or sublabel, so a fast hand never takes the first
 * row of an earlier search.
 */
export function tabOutcome<V>(
  rows: ReadonlyArray<Row<V>>,
  highlight: number,
  typed: string,
  settled: boolean,
): { kind: "take"; row: Row<V> } | { kind: "keep" } | { kind: "leave" } {
  const needle = typed.trim().toLowerCase();
  if (needle === "") return { kind: "leave" };
  const highlighted = rows[highlight];
  if (settled) {
    // The create row is taken only when the user moved onto it past matches: alone, it means none.
    if (highlighted !== undefined && (highlighted.kind === "option" || rows.some((row) => row.kind === "option"))) {
      return { kind: "take", row: highlighted };
    }
    return { kind: "keep" };
  }
  const row = highlighted !== undefined && fitsText(highlighted, needle) ? highlighted : rows.find((candidate) => fitsText(candidate, needle));
  return row === undefined ? { kind: "keep" } : { kind: "take", row };
}

/** A key that types one character into the box (not a shortcut, not a named key). */
function isTypedCharacter(event: KeyboardEvent<HTMLInputElement>): boolean {
  return event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey && !event.nativeEvent.isComposing;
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
  answers,
  searchFailed,
  selectedOption,
  id,
  "aria-label": ariaLabel,
  inputRef: outerRef,
}: PickerProps<V>) {
  const listId = useId();
  const inputRef = useRef<HTMLInputElement>(null);
  const attachInput = useCallback(
    (element: HTMLInputElement | null) => {
      inputRef.current = element;
      if (typeof outerRef === "function") outerRef(element);
      else if (outerRef !== null && outerRef !== undefined) outerRef.current = element;
    },
    [outerRef],
  );
  const listRef = useRef<HTMLUListElement>(null);
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  // Text Tab left in the box because nothing matched it: shown, marked, and chosen for nothing.
  const [kept, setKept] = useState<string | null>(null);
  // A chosen value the page sets itself answers the kept text.
  const [seenValue, setSeenValue] = useState(value);
  if (!Object.is(seenValue, value)) {
    setSeenValue(value);
    if (kept !== null) setKept(null);
  }
  const searchTimer = useRef<number | null>(null);
  const onSearchRef = useRef(onSearch);
  onSearchRef.current = onSearch;
  // An Enter pressed before the page's matches for the typed text came, answered once they come
  // or the search fails; every key typed meanwhile waits for the choice, on the keyboard's one path.
  // Its timer only has the list say it is still searching.
  const enterWaits = useRef<{ timer: number; release: () => void } | null>(null);
  const [saysSearching, setSaysSearching] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const [rect, setRect] = useState<DOMRect | null>(null);
  const [scrollTop, setScrollTop] = useState(0);

  const selected = options.find((option) => Object.is(option.value, value)) ?? (value != null ? selectedOption : undefined) ?? undefined;
  const filterLocally = onSearch === undefined;
  const canCreate = onCreate !== undefined;
  const rows = useMemo(() => pickerRows(options, text, filterLocally, canCreate), [options, text, filterLocally, canCreate]);
  const windowed = rows.length > WINDOW_FROM;
  const rowPx = useMemo(() => (options.some((option) => option.sublabel !== undefined) ? 48 : 34), [options]);
  const [first, end] = windowed ? windowRange(rows.length, scrollTop, rowPx) : [0, rows.length];

  const close = () => {
    setOpen(false);
    setText("");
    setScrollTop(0);
    setSaysSearching(false);
    const waiting = enterWaits.current;
    if (waiting !== null) {
      // The list went another way (a click away, the box gone): the keys typed after the Enter go
      // on to wherever the focus now is.
      enterWaits.current = null;
      window.clearTimeout(waiting.timer);
      waiting.release();
    }
  };
  const closeRef = useRef(close);
  closeRef.current = close;

  const openList = () => {
    if (!open) {
      setOpen(true);
      setHighlight(0);
    }
  };

  const startTyping = (typed: string) => {
    setText(typed);
    setHighlight(0);
    setOpen(true);
    if (listRef.current !== null) listRef.current.scrollTop = 0;
    setScrollTop(0);
  };

  const pick = (row: Row<V>, by: PickedBy = "pick") => {
    close();
    setKept(null);
    if (row.kind === "option") {
      onChange(row.option.value, row.option, by);
    } else {
      onCreate?.(row.text);
    }
  };

  // A page that searches but does not say what its options answer has them taken as they stand.
  const settledFor = (typed: string) => filterLocally || answers === undefined || answers === typed.trim();
  const failedFor = (typed: string) => !filterLocally && searchFailed != null && searchFailed === typed.trim();

  // The page hears of the typed text once typing pauses.
  useEffect(() => {
    if (onSearch === undefined || !open) {
      return undefined;
    }
    const timer = window.setTimeout(() => {
      searchTimer.current = null;
      onSearchRef.current?.(text.trim());
    }, SEARCH_PAUSE_MS);
    searchTimer.current = timer;
    return () => {
      window.clearTimeout(timer);
      searchTimer.current = null;
    };
    // onSearch is the page's callback; a new identity alone must not restart the wait.
  }, [text, open]);

  /**
   * A waiting Enter takes its row, once the page has answered the text or its search has failed,
   * by the rule Tab follows: after the answer, the highlighted row, or no row when the page found
   * nothing; after a failure, only a row the text itself names. Text nothing was chosen for stays
   * in the box, marked. The choice is drawn, and the cursor moved on from it, before the keys typed
   * after the Enter go on. Until then it keeps waiting.
   */
  const answerEnter = () => {
    const waiting = enterWaits.current;
    if (waiting === null) return;
    const settled = settledFor(text);
    if (!settled && !failedFor(text)) return;
    enterWaits.current = null;
    window.clearTimeout(waiting.timer);
    const outcome = tabOutcome(rows, highlight, text, settled);
    flushSync(() => {
      if (outcome.kind === "take") {
        pick(outcome.row);
      } else {
        close();
        if (outcome.kind === "keep") setKept(text.trim());
      }
    });
    waiting.release();
  };
  const answerEnterRef = useRef(answerEnter);
  answerEnterRef.current = answerEnter;

  // The page's answer to the text a waiting Enter is for, or its failure. It is taken once this
  // round of effects is over, outside it, so that the choice and the page's own effects (the cursor
  // moving on) are drawn at once.
  useEffect(() => {
    if (enterWaits.current === null || (!settledFor(text) && !failedFor(text))) return;
    window.setTimeout(() => answerEnterRef.current(), 0);
  }, [options, answers, searchFailed]);

  useEffect(
    () => () => {
      const waiting = enterWaits.current;
      enterWaits.current = null;
      if (waiting !== null) {
        window.clearTimeout(waiting.timer);
        waiting.release();
      }
    },
    [],
  );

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
    const list = listRef.current;
    if (list === null) return;
    if (windowed) {
      // The highlighted row may not be drawn yet: scroll by arithmetic, and the window follows.
      const top = highlight * rowPx;
      const view = list.clientHeight || LIST_PX;
      if (top < list.scrollTop) list.scrollTop = top;
      else if (top + rowPx > list.scrollTop + view) list.scrollTop = top + rowPx - view;
      setScrollTop(list.scrollTop);
      return;
    }
    list.querySelector(`[data-index="${highlight}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [highlight, open, windowed, rowPx]);

  // Tab moves on as it always does; what was typed is taken, as Enter would take it, or stays in
  // the box marked, never dropped for the old choice or for none.
  const tabOut = () => {
    if (!open) return;
    const outcome = tabOutcome(rows, highlight, text, settledFor(text));
    if (outcome.kind === "take") {
      pick(outcome.row, "tab");
    } else if (outcome.kind === "keep") {
      close();
      setKept(text.trim());
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Tab" && !event.ctrlKey && !event.altKey && !event.metaKey) {
      tabOut();
      return;
    }
    if (!open && isTypedCharacter(event)) {
      // The closed box shows the chosen label: typing starts a fresh search instead of running on
      // from the label. A space before anything is typed is not a search, and opens nothing. Text
      // an Enter left marked is run on from, to mend it.
      event.preventDefault();
      if (kept !== null) {
        startTyping(kept + event.key);
        setKept(null);
      } else if (event.key !== " ") {
        startTyping(event.key);
      }
      return;
    }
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
        if (open && event.altKey) {
          close();
        } else {
          setHighlight((index) => Math.max(index - 1, 0));
        }
        break;
      case "Enter": {
        if (!open) break;
        if (enterWaits.current !== null) {
          event.preventDefault();
          break;
        }
        if (text.trim() !== "" && !settledFor(text)) {
          // The rows shown answer an earlier text: the Enter is for the text typed, so it waits
          // for the page's matches, asked for now rather than after the pause, and the keys typed
          // after it wait with it.
          event.preventDefault();
          if (searchTimer.current !== null) {
            window.clearTimeout(searchTimer.current);
            searchTimer.current = null;
          }
          enterWaits.current = {
            timer: window.setTimeout(() => setSaysSearching(true), SAY_SEARCHING_MS),
            release: holdKeysUntil("search"),
          };
          onSearchRef.current?.(text.trim());
          // A search the page has already said failed brings nothing more unless the page tries it
          // again; the Enter settles as it would on hearing of the failure now.
          if (failedFor(text)) window.setTimeout(() => answerEnterRef.current(), 0);
          break;
        }
        // The keys typed after an Enter that takes its row at once wait, as they do behind one that
        // waits for its search, until the page has moved the cursor on.
        if (endsScannedCode()) {
          // A scanned code takes the row it names and never creates a record.
          event.preventDefault();
          holdKeysForAFrame("pick");
          const outcome = tabOutcome(rows, highlight, text, true);
          if (outcome.kind === "take") pick(outcome.row);
          else if (outcome.kind === "keep") {
            close();
            setKept(text.trim());
          }
          break;
        }
        const row = rows[highlight];
        if (row !== undefined) {
          event.preventDefault();
          holdKeysForAFrame("pick");
          pick(row);
        }
        break;
      }
      case "Escape":
        if (open || text !== "" || kept !== null) {
          // Keep the key here, so a surrounding dialog stays open.
          event.preventDefault();
          event.stopPropagation();
        }
        close();
        setKept(null);
        break;
      default:
        break;
    }
  };

  const activeId = open && rows[highlight] !== undefined ? `${listId}-row-${highlight}` : undefined;
  const showsKept = !open && kept !== null;
  // What a form refuses to save past: text typed and not yet chosen ("typing"), or kept unmatched.
  let unchosen: "typing" | "kept" | undefined;
  if (showsKept) unchosen = "kept";
  else if (open && text.trim() !== "") unchosen = "typing";

  return (
    <div className="relative min-w-0">
      <input
        ref={attachInput}
        id={id}
        role="combobox"
        aria-label={ariaLabel}
        aria-expanded={open}
        aria-controls={listId}
        aria-autocomplete="list"
        aria-activedescendant={activeId}
        aria-invalid={invalid || showsKept || undefined}
        aria-describedby={showsKept ? `${listId}-kept` : undefined}
        data-unchosen={unchosen}
        disabled={disabled}
        autoComplete="off"
        spellCheck={false}
        value={open ? text : (kept ?? selected?.label ?? "")}
        placeholder={open ? (selected?.label ?? placeholder) : placeholder}
        onChange={(event) => {
          // Text that reaches a closed box other than by a key (a paste) runs on from the label.
          const typed = event.target.value;
          const label = selected?.label ?? "";
          startTyping(!open && label !== "" && typed.startsWith(label) ? typed.slice(label.length) : typed);
        }}
        // The keyboard reaching the box opens nothing: typing filters, and Alt+Down or the button
        // shows the whole list. A click on the box is the pointer's way of asking for the list.
        onClick={openList}
        // Coming back to kept text is coming back to fix it: the search runs on from it.
        onFocus={() => {
          if (kept !== null) {
            startTyping(kept);
            setKept(null);
          }
        }}
        // However the focus leaves (Tab, Enter moving on, a click elsewhere), the list goes with
        // it; clicks on the list itself keep the focus in the box.
        onBlur={close}
        onKeyDown={onKeyDown}
        className={cx(
          "fv-control h-(--fv-control-h) w-full min-w-0 rounded-[0.3125rem] border border-stroke border-b-stroke-strong bg-surface pl-2.5 pr-8 text-[0.875rem] text-fg outline-none placeholder:text-muted/80 hover:border-stroke-strong/70 fv-underline focus:border-b-accent disabled:opacity-55",
          (invalid || showsKept) && "fv-underline-critical border-b-critical",
          showsKept && "pr-[6.5rem]",
        )}
      />
      {showsKept && (
        <span
          id={`${listId}-kept`}
          className="pointer-events-none absolute right-8 top-1/2 -translate-y-1/2 text-[0.75rem] font-semibold text-critical"
        >
          No matches
        </span>
      )}
      <button
        type="button"
        tabIndex={-1}
        aria-label={open ? "Hide the list" : "Show the list"}
        disabled={disabled}
        // The press keeps the focus where it is, so the box's blur does not close the list first.
        onMouseDown={(event) => event.preventDefault()}
        onClick={() => {
          inputRef.current?.focus();
          if (open) {
            close();
          } else {
            openList();
          }
        }}
        className="absolute right-1 top-1/2 inline-flex size-6 -translate-y-1/2 cursor-default items-center justify-center rounded-[0.25rem] text-muted hover:bg-hover disabled:opacity-55"
      >
        <ChevronDown size={16} aria-hidden={true} />
      </button>
      {open &&
        createPortal(
          <ul
            ref={listRef}
            id={listId}
            role="listbox"
            className="fv-fade-in fixed z-[900] max-h-[18rem] min-w-[16rem] overflow-y-auto rounded-md border border-stroke bg-surface py-1 shadow-(--fv-shadow)"
            style={rect === null ? undefined : { left: rect.left, top: rect.bottom + 4, width: rect.width }}
            onMouseDown={(event) => event.preventDefault()}
            aria-busy={saysSearching || undefined}
            onScroll={windowed ? (event) => setScrollTop(event.currentTarget.scrollTop) : undefined}
          >
            {saysSearching && <li className="px-3 py-2 text-[0.8125rem] text-muted">Searching…</li>}
            {rows.length === 0 && !saysSearching && <li className="px-3 py-2 text-[0.8125rem] text-muted">No matches</li>}
            {first > 0 && <li role="presentation" aria-hidden={true} style={{ height: first * rowPx }} />}
            {rows.slice(first, end).map((row, offset) => {
              const index = first + offset;
              return (
              <li
                key={row.kind === "option" ? `o-${String(row.option.value)}` : "create"}
                id={`${listId}-row-${index}`}
                data-index={index}
                role="option"
                aria-selected={index === highlight}
                {...(windowed ? { "aria-setsize": rows.length, "aria-posinset": index + 1, style: { height: rowPx } } : {})}
                onMouseMove={() => setHighlight(index)}
                onClick={() => pick(row)}
                className={cx(
                  "mx-1 flex cursor-default flex-col rounded-[0.25rem] px-2.5 py-1.5",
                  windowed && "justify-center overflow-hidden",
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
              );
            })}
            {windowed && end < rows.length && <li role="presentation" aria-hidden={true} style={{ height: (rows.length - end) * rowPx }} />}
          </ul>,
          document.body,
        )}
    </div>
  );
}

/** The picker under the name some pages use for it. */
export const Combobox = Picker;

import { createContext, useContext, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type DependencyList, type ReactNode, type RefObject } from "react";
import { isModalOpen } from "../lib/dialogStack";
import { findShortcut, formSaveShortcut, isTextEntry, type Shortcut } from "../lib/shortcuts";

type Owned = { owner: object; list: readonly Shortcut[] };

type ShortcutLayer = {
  page: readonly Shortcut[];
  global: readonly Shortcut[];
  setPage: (owned: Owned | null, owner: object) => void;
  setGlobal: (owned: Owned | null, owner: object) => void;
};

const ShortcutContext = createContext<ShortcutLayer | null>(null);

const EMPTY: readonly Shortcut[] = [];

/** The owners' lists with this owner's list put in, replaced in its place, or taken out (null). */
function withOwned(current: readonly Owned[], owned: Owned | null, owner: object): readonly Owned[] {
  const index = current.findIndex((entry) => entry.owner === owner);
  if (owned === null) {
    return index === -1 ? current : current.filter((_, at) => at !== index);
  }
  if (index === -1) {
    return [...current, owned];
  }
  const next = [...current];
  next[index] = owned;
  return next;
}

/**
 * The keyboard layer of the whole page: the current page's shortcuts (the page's own, and those
 * of the parts of it that bring their own, such as a form's Save) and the frame's global ones,
 * tried in that order by a single key-down listener on the window. It listens after everything
 * inside the page, so a control that keeps a key (an open picker list keeping Escape) wins over a
 * shortcut.
 */
export function ShortcutProvider({ children }: { children: ReactNode }) {
  const [pages, setPages] = useState<readonly Owned[]>([]);
  const [global, setGlobalState] = useState<Owned | null>(null);
  const page = useMemo(() => (pages.length === 0 ? EMPTY : pages.flatMap((entry) => entry.list)), [pages]);
  const lists = useRef<Array<readonly Shortcut[]>>([]);
  lists.current = [page, global?.list ?? EMPTY];

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented) {
        return;
      }
      const shortcut = findShortcut(lists.current, event, {
        modalOpen: isModalOpen(),
        inTextEntry: isTextEntry(event.target),
      });
      if (shortcut === undefined) {
        return;
      }
      event.preventDefault();
      if (event.repeat && shortcut.repeat !== true) {
        return;
      }
      shortcut.onRun();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  const layer = useMemo<ShortcutLayer>(
    () => ({
      page,
      global: global?.list ?? EMPTY,
      // A list is cleared only by the component that set it, so a page that unmounts after its
      // successor mounted cannot wipe the successor's list.
      setPage: (owned, owner) => setPages((current) => withOwned(current, owned, owner)),
      setGlobal: (owned, owner) => setGlobalState((current) => (owned !== null || current?.owner === owner ? owned : current)),
    }),
    [page, global],
  );

  return <ShortcutContext.Provider value={layer}>{children}</ShortcutContext.Provider>;
}

function useLayer(): ShortcutLayer {
  const layer = useContext(ShortcutContext);
  if (layer === null) {
    throw new Error("Shortcuts are used outside the ShortcutProvider.");
  }
  return layer;
}

function useOwnedList(which: "setPage" | "setGlobal", list: readonly Shortcut[], deps: DependencyList): void {
  const layer = useLayer();
  const owner = useRef({}).current;
  const set = layer[which];
  const setRef = useRef(set);
  setRef.current = set;
  useEffect(() => {
    setRef.current({ owner, list }, owner);
    // The caller names what the list depends on, as with useMemo.
  }, deps);
  useEffect(() => () => setRef.current(null, owner), [owner]);
}

/**
 * Ctrl+S presses the Save of the form `formRef` points into (the form itself or any element in
 * it), while the component is mounted. A form inside a dialog is not listed in the status bar,
 * which the dialog covers. A form in steps passes `fromAnyStep`, whether a save is under way: it
 * then saves from a step that shows no Save, with the same checks.
 */
export function useFormSaveShortcut(formRef: RefObject<HTMLElement | null>, fromAnyStep?: { busy: boolean }): void {
  const id = useId();
  const busy = useRef(fromAnyStep?.busy ?? false);
  busy.current = fromAnyStep?.busy ?? false;
  const anyStep = fromAnyStep !== undefined;
  const [inDialog, setInDialog] = useState(false);
  useLayoutEffect(() => {
    setInDialog(formRef.current?.closest('[aria-modal="true"]') != null);
  }, [formRef]);
  const form = () => {
    const element = formRef.current;
    return element instanceof HTMLFormElement ? element : (element?.closest("form") ?? null);
  };
  useShortcuts([formSaveShortcut(`form-save${id}`, form, inDialog, anyStep ? () => busy.current : undefined)], [inDialog, anyStep]);
}

/** The current page's shortcuts, while the page is mounted. */
export function useShortcuts(list: readonly Shortcut[], deps: DependencyList = []): void {
  useOwnedList("setPage", list, deps);
}

/** The frame's global shortcuts. */
export function useGlobalShortcuts(list: readonly Shortcut[], deps: DependencyList = []): void {
  useOwnedList("setGlobal", list, deps);
}

/** Both lists, the page's first, as the status bar shows them. */
export function useShortcutLists(): { page: readonly Shortcut[]; global: readonly Shortcut[] } {
  const { page, global } = useLayer();
  return { page, global };
}

import { useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { Maximize2, Minimize2, Moon, Settings, Sun } from "lucide-react";
import { useAppearance } from "../../lib/appearance";
import { cx } from "../../lib/cx";
import { useShopName } from "../../lib/shop";
import { IconButton } from "../Button";
import { KeyCap } from "../display";
import { ShopBadge } from "../ShopBadge";
import { useKeyTips } from "./keyTips";
import { commandKeyTips, RIBBON_TABS, tabAfterNavigation, tabForPath, type RibbonButton, type RibbonTab } from "./ribbonModel";

export type RibbonProps = {
  /** The current address, as the route table sees it ("/sales/new"). */
  pathname: string;
  navigate: (path: string) => void;
};

/**
 * A key tip. Under a tab or a small button it hangs from the bottom edge; on a large button it
 * sits beside the function key's cap, so the cap stays readable while tips show.
 */
function TipBadge({ children, beside = false }: { children: ReactNode; beside?: boolean }) {
  return (
    <span
      data-keytip=""
      className={cx(
        "fv-fade-in pointer-events-none absolute z-20 rounded-[0.1875rem] bg-tip px-1.5 py-0.5 text-[0.6875rem] font-bold leading-none text-tip-fg shadow-(--fv-shadow)",
        beside ? "left-full top-1/2 ml-1 -translate-y-1/2" : "left-1/2 top-full -translate-x-1/2 -translate-y-1/2",
      )}
    >
      {children}
    </span>
  );
}

function LargeButton({ button, current, tip, onClick }: { button: RibbonButton; current: boolean; tip?: string | undefined; onClick: () => void }) {
  const Icon = button.icon;
  return (
    <button
      type="button"
      onClick={onClick}
      aria-current={current ? "page" : undefined}
      data-ribbon-path={button.path}
      className={cx(
        "fv-control relative flex h-full min-w-[4.5rem] cursor-default flex-col items-center justify-center gap-1 rounded-[0.3125rem] px-2 text-[0.75rem] font-semibold leading-tight transition-colors duration-(--fv-motion-1)",
        current ? "bg-accent-soft text-accent-text" : "text-fg hover:bg-hover active:bg-pressed",
      )}
    >
      <Icon size={24} strokeWidth={1.75} aria-hidden={true} className={current ? "" : "text-accent-text"} />
      <span className="max-w-[6rem] whitespace-nowrap">{button.label}</span>
      {button.fkey === undefined ? (
        tip !== undefined && <TipBadge>{tip}</TipBadge>
      ) : (
        <span className="relative inline-flex">
          <KeyCap className="comfortable-only">{button.fkey}</KeyCap>
          {tip !== undefined && <TipBadge beside>{tip}</TipBadge>}
        </span>
      )}
    </button>
  );
}

function SmallButton({ button, current, tip, onClick }: { button: RibbonButton; current: boolean; tip?: string | undefined; onClick: () => void }) {
  const Icon = button.icon;
  return (
    <button
      type="button"
      onClick={onClick}
      aria-current={current ? "page" : undefined}
      data-ribbon-path={button.path}
      className={cx(
        "fv-control relative flex h-7 cursor-default items-center gap-2 whitespace-nowrap rounded-[0.3125rem] px-2 text-[0.8125rem] font-medium transition-colors duration-(--fv-motion-1)",
        current ? "bg-accent-soft text-accent-text" : "text-fg hover:bg-hover active:bg-pressed",
      )}
    >
      <Icon size={16} aria-hidden={true} className={current ? "" : "text-accent-text"} />
      {button.label}
      {tip !== undefined && <TipBadge>{tip}</TipBadge>}
    </button>
  );
}

/** Small buttons stack two to a column. */
function pairs<T>(items: readonly T[]): T[][] {
  const columns: T[][] = [];
  for (let index = 0; index < items.length; index += 2) {
    columns.push(items.slice(index, index + 2));
  }
  return columns;
}

function TabBody({ tab, pathname, navigate, tips }: { tab: RibbonTab; pathname: string; navigate: (path: string) => void; tips: string[] | undefined }) {
  let order = 0;
  return (
    <div className="flex h-full items-stretch gap-0 overflow-x-auto overflow-y-hidden px-2">
      {tab.groups.map((group) => {
        const withTips = group.buttons.map((button) => ({ button, tip: tips?.[order++] }));
        const large = withTips.filter((entry) => entry.button.size === "large");
        const small = withTips.filter((entry) => entry.button.size === "small");
        return (
          <div key={group.label} role="group" aria-label={group.label} className="flex shrink-0 flex-col border-r border-stroke px-1.5 pt-1.5 last:border-r-0">
            <div className="flex min-h-0 flex-1 items-stretch gap-0.5">
              {large.map(({ button, tip }) => (
                <LargeButton key={button.path} button={button} tip={tip} current={button.path === pathname} onClick={() => navigate(button.path)} />
              ))}
              {pairs(small).map((column) => (
                <div key={column[0]?.button.path} className="flex flex-col justify-center gap-0.5 py-0.5">
                  {column.map(({ button, tip }) => (
                    <SmallButton key={button.path} button={button} tip={tip} current={button.path === pathname} onClick={() => navigate(button.path)} />
                  ))}
                </div>
              ))}
            </div>
            <div className="py-1 text-center text-[0.6875rem] font-medium text-muted">{group.label}</div>
          </div>
        );
      })}
    </div>
  );
}

/** The ribbon: shop badge, tabs and window buttons on top, the selected tab's command groups below. */
export function Ribbon({ pathname, navigate }: RibbonProps) {
  // Chosen from the address the window opened at, then following the page on every move, so a
  // page reached by a function key shows the tab that holds it; in between, the user's choice holds.
  const [selected, setSelected] = useState(() => tabForPath(pathname));
  const [shownFor, setShownFor] = useState(pathname);
  if (shownFor !== pathname) {
    setShownFor(pathname);
    setSelected(tabAfterNavigation(selected, pathname));
  }
  const tabButtons = useRef<Array<HTMLButtonElement | null>>([]);
  const shopName = useShopName();
  const appearance = useAppearance();
  const mode = useKeyTips({ tabs: RIBBON_TABS, selectedTab: selected, selectTab: setSelected, navigate });
  const tab = RIBBON_TABS.find((candidate) => candidate.id === selected) ?? RIBBON_TABS[0];

  const onTabKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === "ArrowRight" ? 1 : event.key === "ArrowLeft" ? -1 : 0;
    if (step === 0) {
      return;
    }
    event.preventDefault();
    const index = RIBBON_TABS.findIndex((candidate) => candidate.id === selected);
    const next = (index + step + RIBBON_TABS.length) % RIBBON_TABS.length;
    const nextTab = RIBBON_TABS[next];
    if (nextTab !== undefined) {
      setSelected(nextTab.id);
      tabButtons.current[next]?.focus();
    }
  };

  return (
    <div data-pane="ribbon" tabIndex={-1} className="fv-backdrop no-print shrink-0 outline-none" data-keytips={mode}>
      <div className="flex h-10 items-center gap-3 bg-bg px-3">
        <div className="flex min-w-0 shrink-0 items-center gap-2">
          <ShopBadge size={24} />
          <span className="hidden max-w-[14rem] truncate text-[0.875rem] font-bold xl:inline">{shopName}</span>
        </div>
        <div role="tablist" aria-label="Ribbon" onKeyDown={onTabKey} className="flex h-full items-end gap-0.5">
          {RIBBON_TABS.map((candidate, index) => {
            const isSelected = candidate.id === selected;
            return (
              <button
                key={candidate.id}
                ref={(element) => {
                  tabButtons.current[index] = element;
                }}
                id={`ribbon-tab-${candidate.id}`}
                type="button"
                role="tab"
                aria-selected={isSelected}
                aria-controls="ribbon-body"
                tabIndex={isSelected ? 0 : -1}
                onClick={() => setSelected(candidate.id)}
                className={cx(
                  "relative h-9 cursor-default rounded-t-[0.375rem] px-3.5 text-[0.8125rem] font-semibold transition-colors duration-(--fv-motion-1)",
                  isSelected
                    ? "border border-b-0 border-stroke bg-surface text-accent-text after:absolute after:inset-x-3 after:bottom-0 after:h-[3px] after:rounded-full after:bg-accent"
                    : "text-muted hover:bg-hover hover:text-fg",
                )}
              >
                {candidate.label}
                {mode === "tabs" && <TipBadge>{candidate.keyTip}</TipBadge>}
              </button>
            );
          })}
        </div>
        <div className="ml-auto flex items-center gap-0.5">
          <IconButton
            size="sm"
            icon={appearance.fullscreen ? Minimize2 : Maximize2}
            title={appearance.fullscreen ? "Exit full screen" : "Full screen"}
            shortcut="Ctrl+Shift+F"
            onClick={appearance.toggleFullscreen}
          />
          <IconButton
            size="sm"
            icon={appearance.theme === "dark" ? Sun : Moon}
            title={appearance.theme === "dark" ? "Switch to light theme" : "Switch to dark theme"}
            onClick={appearance.toggleTheme}
          />
          <IconButton size="sm" icon={Settings} title="Settings" shortcut="F12" onClick={() => navigate("/settings")} />
        </div>
      </div>
      <div
        id="ribbon-body"
        role="tabpanel"
        aria-labelledby={tab === undefined ? undefined : `ribbon-tab-${tab.id}`}
        className="h-(--fv-ribbon-h) border-y border-stroke bg-surface shadow-[0_1px_3px_rgb(0_0_0/0.05)]"
      >
        {tab !== undefined && (
          <TabBody tab={tab} pathname={pathname} navigate={navigate} tips={mode === "commands" ? commandKeyTips(tab) : undefined} />
        )}
      </div>
    </div>
  );
}

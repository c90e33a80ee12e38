import { useEffect, useRef, useState } from "react";
import { isModalOpen } from "../../lib/dialogStack";
import { raiseQuestion } from "../../lib/typeAhead";
import { commandKeyTips, type RibbonTab } from "./ribbonModel";

export type KeyTipMode = "off" | "tabs" | "commands";

type KeyTipOptions = {
  tabs: readonly RibbonTab[];
  selectedTab: string;
  selectTab: (id: string) => void;
  navigate: (path: string) => void;
};

/**
 * Keyboard key tips on the ribbon: a bare Alt tap shows a letter on each tab, the tab's letter
 * shows a letter on each of its buttons, and that letter opens the button's page. While tips are
 * showing, every key belongs to them and no page sees it.
 */
export function useKeyTips({ tabs, selectedTab, selectTab, navigate }: KeyTipOptions): KeyTipMode {
  const [mode, setMode] = useState<KeyTipMode>("off");
  const state = useRef({ mode, tabs, selectedTab, selectTab, navigate });
  state.current = { mode, tabs, selectedTab, selectTab, navigate };

  // A scanned code is not an answer to the tips: it puts them away and goes on to the bill.
  useEffect(() => (mode === "off" ? undefined : raiseQuestion(() => setMode("off"))), [mode]);

  useEffect(() => {
    // An Alt tap is a press and release of Alt with no other key in between.
    let altDown = false;
    let otherKey = false;

    const onKeyDown = (event: KeyboardEvent) => {
      const current = state.current;
      if (event.key === "Alt") {
        if (!event.repeat) {
          altDown = true;
          otherKey = false;
        }
        if (current.mode !== "off") {
          event.preventDefault();
          event.stopPropagation();
        }
        return;
      }
      if (altDown) {
        otherKey = true;
      }
      if (current.mode === "off") {
        return;
      }
      event.preventDefault();
      event.stopPropagation();
      const key = event.key.toUpperCase();
      if (event.key === "Escape") {
        setMode(current.mode === "commands" ? "tabs" : "off");
        return;
      }
      if (current.mode === "tabs") {
        const tab = current.tabs.find((candidate) => candidate.keyTip === key);
        if (tab === undefined) {
          setMode("off");
        } else {
          current.selectTab(tab.id);
          setMode("commands");
        }
        return;
      }
      const tab = current.tabs.find((candidate) => candidate.id === current.selectedTab);
      setMode("off");
      if (tab !== undefined) {
        const tips = commandKeyTips(tab);
        const index = tips.indexOf(key);
        const button = tab.groups.flatMap((group) => group.buttons)[index];
        if (button !== undefined) {
          current.navigate(button.path);
        }
      }
    };

    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key !== "Alt") {
        return;
      }
      const tapped = altDown && !otherKey;
      altDown = false;
      if (!tapped || isModalOpen()) {
        return;
      }
      event.preventDefault();
      event.stopPropagation();
      setMode((mode) => (mode === "off" ? "tabs" : "off"));
    };

    const turnOff = () => {
      altDown = false;
      setMode("off");
    };

    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    window.addEventListener("mousedown", turnOff, true);
    window.addEventListener("blur", turnOff);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
      window.removeEventListener("mousedown", turnOff, true);
      window.removeEventListener("blur", turnOff);
    };
  }, []);

  return mode;
}

// The page rule and the page count of the print screen, both measured from the template's box.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { fitScale, pageCount, pageRuleText, type PaperSize } from "./paper";

function contentHeight(ref: RefObject<HTMLElement | null>): number {
  return ref.current?.scrollHeight ?? 0;
}

/**
 * One style element marked data-print-page="true" at the end of the head while the panel is
 * shown, made again when the paper changes; the returned refresh rewrites it from the content's
 * height at that moment (before a job is built, before the system dialog, on beforeprint).
 */
export function usePageRule(paper: PaperSize, contentRef: RefObject<HTMLElement | null>): () => void {
  const element = useRef<HTMLStyleElement | null>(null);

  useLayoutEffect(() => {
    const style = document.createElement("style");
    style.setAttribute("data-print-page", "true");
    style.textContent = pageRuleText(paper, contentHeight(contentRef));
    document.head.appendChild(style);
    element.current = style;
    return () => {
      style.remove();
      if (element.current === style) {
        element.current = null;
      }
    };
  }, [paper, contentRef]);

  const refresh = useCallback(() => {
    if (element.current !== null) {
      element.current.textContent = pageRuleText(paper, contentHeight(contentRef));
    }
  }, [paper, contentRef]);

  useEffect(() => {
    window.addEventListener("beforeprint", refresh);
    return () => window.removeEventListener("beforeprint", refresh);
  }, [refresh]);

  return refresh;
}

/** Sheets the content fills on this paper, recounted when the paper or the content changes. */
export function usePageCount(paper: PaperSize, contentRef: RefObject<HTMLElement | null>): number {
  const [count, setCount] = useState(1);
  useLayoutEffect(() => {
    const measure = () => setCount(pageCount(paper, contentHeight(contentRef)));
    measure();
    const node = contentRef.current;
    if (node === null || typeof ResizeObserver === "undefined") {
      return undefined;
    }
    const observer = new ResizeObserver(measure);
    observer.observe(node);
    return () => observer.disconnect();
  }, [paper, contentRef]);
  return count;
}

export type SheetFit = { scale: number; width: number; height: number };

/**
 * The scale at which the sheet's whole width shows in the preview (a narrow window leaves less
 * room beside the panel than an A4 sheet is wide), with the sheet's own size, kept as either
 * changes. Only the screen is scaled: the layout, the page count and the roll's length are the
 * sheet's own.
 */
export function useSheetFit(previewRef: RefObject<HTMLElement | null>, sheetRef: RefObject<HTMLElement | null>, paper: PaperSize): SheetFit {
  const [fit, setFit] = useState<SheetFit>({ scale: 1, width: 0, height: 0 });
  useLayoutEffect(() => {
    const preview = previewRef.current;
    const sheet = sheetRef.current;
    if (preview === null || sheet === null) {
      return undefined;
    }
    const measure = () => {
      const style = window.getComputedStyle(preview);
      const room = preview.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
      const next = { scale: fitScale(room, sheet.offsetWidth), width: sheet.offsetWidth, height: sheet.offsetHeight };
      setFit((current) => (current.scale === next.scale && current.width === next.width && current.height === next.height ? current : next));
    };
    measure();
    if (typeof ResizeObserver === "undefined") {
      return undefined;
    }
    const observer = new ResizeObserver(measure);
    observer.observe(preview);
    observer.observe(sheet);
    return () => observer.disconnect();
  }, [previewRef, sheetRef, paper]);
  return fit;
}

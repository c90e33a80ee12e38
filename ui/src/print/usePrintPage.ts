// The page rule and the page count of the print screen, both measured from the template's box.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { pageCount, pageRuleText, type PaperSize } from "./paper";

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

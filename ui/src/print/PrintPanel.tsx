// The print screen around a document: the sheet as it will print, and beside it the printer,
// paper, copies, margin and colour, with Print, Save as PDF and the system dialog.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { FileDown, Minus, Plus, Printer, X } from "lucide-react";
import { Button } from "../components/Button";
import { KeyCap } from "../components/display";
import { Select, TextInput } from "../components/form";
import { Spinner } from "../components/Spinner";
import { Tooltip } from "../components/Tooltip";
import { useBackToPrevious } from "../components/frame/FullWindowFrame";
import { callCommand, type AppError } from "../lib/bridge";
import { useCommandMutation, useCommandQuery } from "../lib/commandQuery";
import { errorText } from "../lib/errorText";
import { toast } from "../lib/toast";
import {
  buildJob,
  chooseColour,
  choosePrinter,
  clampCopies,
  COLOUR_OPTIONS,
  COLOUR_SETTING,
  NO_PRINTERS_TEXT,
  PAPER_SIZES,
  paperSize,
  PDF_FALLBACK_TEXT,
  pdfName,
  printerSetting,
  sentText,
  type Colour,
  type PaperId,
  type PrinterInfo,
  type Settings,
} from "./paper";
import { usePageCount, usePageRule, useSheetFit } from "./usePrintPage";

export type PrintPanelProps = {
  size: PaperId;
  onSizeChange: (size: PaperId) => void;
  title: string;
  documentTitle: string;
  pdfName: string | null;
  focusPrint: boolean;
  children: ReactNode;
};

type Busy = "none" | "print" | "pdf";

function isUnsupported(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as Partial<AppError>).code === "UNSUPPORTED";
}

function PanelField({ label, hint, children }: { label: string; hint?: ReactNode; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <span className="text-[0.6875rem] font-semibold tracking-wide text-fg-3 uppercase">{label}</span>
      {children}
      {hint !== undefined ? <span className="text-[0.75rem] text-fg-3">{hint}</span> : null}
    </div>
  );
}

/** Opens the web view's own print dialog, on the same sheet and page rule. */
function systemDialog(refresh: () => void) {
  refresh();
  window.print();
}

export function PrintPanel({ size, onSizeChange, title, documentTitle, pdfName: name, focusPrint, children }: PrintPanelProps) {
  const paper = paperSize(size);
  const contentRef = useRef<HTMLDivElement>(null);
  const previewRef = useRef<HTMLDivElement>(null);
  const sheetRef = useRef<HTMLDivElement>(null);
  const printRef = useRef<HTMLButtonElement>(null);
  const pdfRef = useRef<HTMLButtonElement>(null);
  const refreshRule = usePageRule(paper, contentRef);
  const pages = usePageCount(paper, contentRef);
  const fit = useSheetFit(previewRef, sheetRef, paper);
  const back = useBackToPrevious();
  const queryClient = useQueryClient();

  const printers = useCommandQuery<PrinterInfo[]>("print_printers", undefined, { staleTime: 60_000, retry: false });
  const settings = useCommandQuery<Settings>("get_settings");
  const saveSetting = useCommandMutation<unknown, { key: string; value: string }>("set_setting", {
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: ["get_settings"] }),
  });
  const list = printers.data ?? [];
  const saved = settings.data ?? {};

  const [pickedPrinter, setPickedPrinter] = useState<string | null>(null);
  const [pickedColour, setPickedColour] = useState<Colour | null>(null);
  const [copiesText, setCopiesText] = useState("1");
  const [busy, setBusy] = useState<Busy>("none");
  const busyRef = useRef<Busy>("none");

  // Each paper comes up with its own saved printer.
  useEffect(() => setPickedPrinter(null), [size]);

  // Known to be none: the list came back empty, or could not be read (which looks the same).
  const noPrinters = printers.isSuccess ? list.length === 0 : printers.isError;
  const noPrintersRef = useRef(noPrinters);
  noPrintersRef.current = noPrinters;
  const printer = choosePrinter(pickedPrinter, saved[printerSetting(size)], list);
  const colour = chooseColour(pickedColour, saved[COLOUR_SETTING]);
  const copies = clampCopies(copiesText);

  const mark = (state: Busy) => {
    busyRef.current = state;
    setBusy(state);
  };

  const job = (jobCopies: number) => {
    refreshRule();
    return buildJob(paper, contentRef.current?.scrollHeight ?? 0, printer, jobCopies, colour);
  };

  const print = async () => {
    if (busyRef.current !== "none") {
      return;
    }
    if (noPrintersRef.current) {
      // Nothing to send it to: say so, and what can be done instead, rather than let the core
      // answer that a printer nobody chose is switched off.
      toast.info(NO_PRINTERS_TEXT);
      return;
    }
    mark("print");
    try {
      await callCommand("print_document", { job: job(copies) });
      toast.success(sentText(copies, printer));
    } catch (error) {
      if (isUnsupported(error)) {
        systemDialog(refreshRule);
      } else {
        toast.error(errorText(error));
      }
    } finally {
      mark("none");
    }
  };

  const savePdf = async () => {
    if (busyRef.current !== "none") {
      return;
    }
    mark("pdf");
    try {
      const path = await callCommand<string>("print_save_pdf", { job: job(1), name: pdfName(name, title) });
      toast.success("Saved as PDF", {
        description: path,
        action: {
          label: "Open",
          onClick: () => {
            callCommand("print_open_pdf", { path }).catch((error: unknown) => toast.error(errorText(error)));
          },
        },
      });
    } catch (error) {
      if (isUnsupported(error)) {
        toast.info(PDF_FALLBACK_TEXT);
        systemDialog(refreshRule);
      } else {
        toast.error(errorText(error));
      }
    } finally {
      mark("none");
    }
  };

  // The latest handlers, for the window's key listener.
  const handlers = useRef({ print, dialog: () => systemDialog(refreshRule) });
  handlers.current = { print, dialog: () => systemDialog(refreshRule) };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "p") {
        event.preventDefault();
        event.stopPropagation();
        if (event.shiftKey) {
          handlers.current.dialog();
        } else {
          void handlers.current.print();
        }
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  // The key the user presses first does what the page is for: Enter prints when asked to print
  // (the counter receipt), and saves a PDF when there is no printer, whatever was asked. Without a
  // printer the focus comes back to Save as PDF after a save, unless the user has put it elsewhere.
  useEffect(() => {
    const nowhere = () => document.activeElement === null || document.activeElement === document.body;
    if (noPrinters) {
      if (busy === "none" && (focusPrint || nowhere() || document.activeElement === printRef.current)) {
        pdfRef.current?.focus();
      }
    } else if (focusPrint) {
      printRef.current?.focus();
    }
  }, [focusPrint, printers.isSuccess, noPrinters, busy]);

  const pickPaper = (id: PaperId) => {
    onSizeChange(id);
  };
  const pickPrinter = (value: string) => {
    setPickedPrinter(value);
    saveSetting.mutate({ key: printerSetting(size), value });
  };
  const pickColour = (value: Colour) => {
    setPickedColour(value);
    saveSetting.mutate({ key: COLOUR_SETTING, value });
  };
  const setCopies = (n: number) => setCopiesText(String(clampCopies(n)));

  const caption = paper.roll ? "One continuous strip" : `${pages} ${pages === 1 ? "page" : "pages"}`;
  const scaled = fit.scale < 1;

  return (
    <div className="print-root flex h-full min-h-0">
      <div ref={previewRef} className="print-preview min-w-0 flex-1 overflow-auto">
        {/* Where the panel leaves less room than the sheet is wide, the sheet is shown smaller so
            that all of it can be read; on paper it is its own size. */}
        <div
          data-testid="print-fit"
          data-scale={scaled ? fit.scale.toFixed(3) : undefined}
          className={scaled ? "mx-auto overflow-hidden print:contents" : "contents"}
          style={scaled ? { width: fit.width * fit.scale, height: fit.height * fit.scale } : undefined}
        >
          <div
            ref={sheetRef}
            className="print-sheet print:transform-none!"
            data-size={paper.id}
            role="document"
            aria-label={title}
            style={scaled ? { transform: `scale(${fit.scale})`, transformOrigin: "top left" } : undefined}
          >
            <div ref={contentRef} className="print-content">
              {children}
            </div>
          </div>
        </div>
      </div>
      <aside className="no-print flex w-[22rem] shrink-0 flex-col gap-4 overflow-y-auto border-l border-stroke bg-surface p-4">
        <div className="flex items-start gap-2">
          <div className="min-w-0 flex-1">
            <h1 className="text-[1.125rem] font-bold">Print</h1>
            <p className="truncate text-[0.875rem]" title={documentTitle || title}>
              {documentTitle || title}
            </p>
            <p className="text-[0.75rem] text-fg-3" data-testid="print-caption">
              {caption} · {paper.label}
            </p>
          </div>
          <Tooltip content="Close (Esc)">
            <Button variant="subtle" size="sm" icon={X} aria-label="Close" onClick={back} />
          </Tooltip>
        </div>

        <PanelField label="Printer">
          {printers.isPending ? (
            <span className="flex items-center gap-2 text-[0.875rem] text-fg-3">
              <Spinner size={14} /> Finding printers…
            </span>
          ) : list.length > 0 ? (
            <Select aria-label="Printer" value={printer ?? ""} onChange={(e) => pickPrinter(e.target.value)}>
              {list.map((p) => (
                <option key={p.name} value={p.name}>
                  {p.is_default ? `${p.name} (default)` : p.name}
                </option>
              ))}
            </Select>
          ) : (
            <span className="text-[0.875rem] text-fg-2">{NO_PRINTERS_TEXT}</span>
          )}
        </PanelField>

        <PanelField label="Paper size" hint={paper.roll ? "Thermal roll — the page is as long as the bill" : undefined}>
          <Select aria-label="Paper size" value={paper.id} onChange={(e) => pickPaper(e.target.value as PaperId)}>
            {PAPER_SIZES.map((p) => (
              <option key={p.id} value={p.id}>
                {p.label}
              </option>
            ))}
          </Select>
        </PanelField>

        <PanelField label="Copies">
          <div className="flex items-center gap-1">
            <Button variant="standard" size="sm" icon={Minus} aria-label="One copy fewer" disabled={copies <= 1} onClick={() => setCopies(copies - 1)} />
            <TextInput
              aria-label="Copies"
              className="w-16 text-center"
              inputMode="numeric"
              value={copiesText}
              onChange={(e) => setCopiesText(e.target.value)}
              onBlur={() => setCopiesText(String(copies))}
            />
            <Button variant="standard" size="sm" icon={Plus} aria-label="One copy more" disabled={copies >= 99} onClick={() => setCopies(copies + 1)} />
          </div>
        </PanelField>

        <PanelField label="Margins">
          <span className="text-[0.875rem]">{paper.marginMm} mm all round</span>
        </PanelField>

        <PanelField label="Colour">
          <Select aria-label="Colour" value={colour} onChange={(e) => pickColour(e.target.value as Colour)}>
            {COLOUR_OPTIONS.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </Select>
        </PanelField>

        <div data-action-bar="" className="mt-auto flex flex-col gap-2">
          <Button
            ref={printRef}
            variant="primary"
            icon={Printer}
            loading={busy === "print"}
            disabled={busy !== "none" || noPrinters || list.length === 0}
            onClick={() => void print()}
          >
            Print <KeyCap className="comfortable-only">Ctrl+P</KeyCap>
          </Button>
          <Button ref={pdfRef} variant="standard" icon={FileDown} loading={busy === "pdf"} disabled={busy !== "none"} onClick={() => void savePdf()}>
            Save as PDF
          </Button>
          <Tooltip content="Ctrl+Shift+P">
            <button type="button" className="text-[0.8125rem] text-accent underline-offset-2 hover:underline" onClick={() => systemDialog(refreshRule)}>
              More printer options (system dialog)
            </button>
          </Tooltip>
        </div>
      </aside>
    </div>
  );
}

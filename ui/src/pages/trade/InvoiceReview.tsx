import { memo, useCallback, useMemo, useRef, useState } from "react";
import { keepPreviousData } from "@tanstack/react-query";
import { Button } from "../../components/Button";
import { refuseUnchosenPicker } from "../../components/pickerGuard";
import { Picker, type PickerOption } from "../../components/Picker";
import { Spinner } from "../../components/Spinner";
import { Tooltip } from "../../components/Tooltip";
import { answeredSearch, failedSearch, useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { formatMoney, formatQuantity, todayIso } from "../../lib/format";
import {
  approveTooltip,
  buildMappings,
  choiceFor,
  chooseProduct,
  POST_INVALIDATES,
  productOption,
  productSearchArgs,
  reviewCaption,
  TRADE_QUERIES,
  unmatchedCount,
  unmatchedText,
  type ProductChoice,
  type ReviewChoices,
} from "./tradeRules";
import { invoicePreviewSchema, tradeProductsSchema, type PreviewLine } from "./types";

const LINE_COLUMNS = "grid grid-cols-[minmax(0,1fr)_90px_110px_minmax(180px,0.9fr)] items-center gap-3";
const NO_OPTIONS: ReadonlyArray<PickerOption<number>> = [];

export type InvoiceReviewProps = { documentId: number; onClose: () => void };

/**
 * One inbound invoice, line by line. The core has matched what it could; the user picks a product
 * for each remaining code, once for every line that carries it, and posts or declines.
 */
export function InvoiceReview({ documentId, onClose }: InvoiceReviewProps) {
  const preview = useCheckedCommandQuery("trade_preview_invoice", invoicePreviewSchema, { documentId });
  const [choices, setChoices] = useState<ReviewChoices>({});
  const [search, setSearch] = useState("");
  // Only the picker in use gets the search's options; the others show their chosen label alone,
  // so a new answer redraws one line, not every line of a long invoice.
  const [activeLine, setActiveLine] = useState<number | null>(null);
  const reviewRef = useRef<HTMLDivElement>(null);
  const products = useCheckedCommandQuery("products_list", tradeProductsSchema, productSearchArgs(search), {
    enabled: preview.data !== undefined,
    placeholderData: keepPreviousData,
  });
  const options = useMemo(() => (products.data ?? []).map(productOption), [products.data]);
  const answer = answeredSearch(products, search);
  const failed = failedSearch(products, search);

  const post = useCommandMutation("trade_post_invoice", { invalidates: POST_INVALIDATES, successMessage: "Invoice posted", onSuccess: onClose });
  const decline = useCommandMutation("trade_decline", { invalidates: TRADE_QUERIES, successMessage: "Invoice declined", onSuccess: onClose });

  const choose = useCallback((line: PreviewLine, index: number, choice: ProductChoice) => {
    setChoices((current) => chooseProduct(current, line, index, choice));
  }, []);

  if (preview.isPending) {
    return (
      <div className="mt-3 flex justify-center border-t border-stroke py-6">
        <Spinner size={24} />
      </div>
    );
  }
  if (preview.data === undefined) {
    return <p className="mt-3 border-t border-stroke pt-3 text-[0.875rem] text-critical">That invoice could not be read.</p>;
  }

  const { lines } = preview.data;
  const unmatched = unmatchedCount(lines, choices);
  return (
    <div ref={reviewRef} data-testid="invoice-review" className="mt-3 flex flex-col gap-2 border-t border-stroke pt-3">
      <p className="text-[0.875rem] font-semibold">{reviewCaption(preview.data)}</p>
      <div className="flex flex-col divide-y divide-stroke/70">
        {lines.map((line, index) => (
          <ReviewLine
            key={index}
            line={line}
            index={index}
            choice={choiceFor(choices, line, index)}
            options={activeLine === index ? options : NO_OPTIONS}
            answers={activeLine === index ? answer : null}
            searchFailed={activeLine === index ? failed : null}
            onChoose={choose}
            onSearch={setSearch}
            onActivate={setActiveLine}
          />
        ))}
      </div>
      {unmatched > 0 && <p className="text-[0.8125rem] font-medium text-caution">{unmatchedText(unmatched)}</p>}
      <div className="flex justify-end gap-2 pt-1">
        <Button variant="subtle" onClick={onClose}>
          Close
        </Button>
        <Button variant="danger" disabled={decline.isPending} onClick={() => decline.mutate({ documentId, note: null })}>
          Decline
        </Button>
        <Tooltip content={approveTooltip(unmatched)}>
          {/* A disabled button takes no pointer, so the box around it carries the tooltip. */}
          <span className="inline-flex" data-testid="approve-wrapper">
            <Button
              variant="accent"
              loading={post.isPending}
              disabled={unmatched > 0}
              onClick={() => {
                if (!refuseUnchosenPicker(reviewRef.current)) post.mutate({ documentId, mappings: buildMappings(lines, choices), today: todayIso() });
              }}
            >
              {post.isPending ? "Posting…" : "Approve & post"}
            </Button>
          </span>
        </Tooltip>
      </div>
    </div>
  );
}

type ReviewLineProps = {
  line: PreviewLine;
  index: number;
  choice: ProductChoice | undefined;
  options: ReadonlyArray<PickerOption<number>>;
  onChoose: (line: PreviewLine, index: number, choice: ProductChoice) => void;
  onSearch: (text: string) => void;
  answers: string | null;
  searchFailed: string | null;
  onActivate: (index: number) => void;
};

const ReviewLine = memo(function ReviewLine({ line, index, choice, options, answers, searchFailed, onChoose, onSearch, onActivate }: ReviewLineProps) {
  return (
    <div data-testid="review-line" className={`${LINE_COLUMNS} py-1.5 text-[0.875rem]`}>
      <div className="min-w-0">
        <p className="truncate">{line.name}</p>
        {line.code !== null && line.code !== "" && <p className="truncate text-[0.75rem] text-muted">{line.code}</p>}
      </div>
      <span className="text-right tabular-nums">{formatQuantity(line.qty_milli)}</span>
      <span className="text-right tabular-nums">{formatMoney(line.rate_paise)}</span>
      {line.product_id !== null ? (
        <Tooltip content={line.product_name}>
          <span className="truncate text-success">{`→ ${line.product_name ?? ""}`}</span>
        </Tooltip>
      ) : (
        <div onFocusCapture={() => onActivate(index)}>
          <Picker<number>
            aria-label={`Product for ${line.name}`}
            placeholder="Match to a product…"
            value={choice?.productId ?? null}
            selectedOption={choice?.option ?? null}
            options={options}
            onSearch={onSearch}
            answers={answers}
            searchFailed={searchFailed}
            onChange={(productId, option) => onChoose(line, index, { productId, option })}
          />
        </div>
      )}
    </div>
  );
});

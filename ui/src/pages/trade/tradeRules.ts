// The trade page's rules, apart from React: what the inbox, the invoice review, the requirement
// composer and the partners panel show and send. The page only calls these and the commands; the
// matching of codes, the posting and every refusal beyond the two send checks are the core's.
import type { PickerOption } from "../../components/Picker";
import type { BadgeTone } from "../../components/display";
import { checkQuantity, isCalendarDate } from "../../lib/checks";
import { formatDate } from "../../lib/format";
import { mergeInvalidations, type InvalidationList } from "../../lib/invalidation";
import { readQuantity, trimToNull } from "../../lib/parse";
import type { StockSummaryRow } from "../stock/types";
import type { CodeMapping, InvoicePreview, PartnerDocument, PreviewLine, RequirementLine, SyncSummary, TradePartner } from "./types";

/** Every cached trade list, both directions of the documents included. */
export const TRADE_QUERIES = [["trade_partners"], ["trade_documents"]] as const satisfies InvalidationList;

/** A posted invoice is a purchase, and its lines moved stock. */
export const POST_INVALIDATES = mergeInvalidations(TRADE_QUERIES, [["purchases_list"], ["products_list"], ["stock_summary"]]);

export const INBOUND = { direction: "inbound" } as const;
export const OUTBOUND = { direction: "outbound" } as const;

/** A business date as the shop reads it; a date the wholesaler wrote some other way stays as written. */
export function shownDate(text: string): string {
  return isCalendarDate(text) ? formatDate(text) : text;
}

// ---------------------------------------------------------------- page and inbox

export function pendingCount(documents: readonly PartnerDocument[] | undefined): number {
  return (documents ?? []).reduce((count, document) => (document.status === "pending" ? count + 1 : count), 0);
}

export function inboxLabel(documents: readonly PartnerDocument[] | undefined): string {
  const pending = pendingCount(documents);
  return pending > 0 ? `Inbox (${pending})` : "Inbox";
}

export function syncMessage(summary: SyncSummary): string {
  return summary.documents > 0 ? `${summary.documents} new document(s) received` : "Up to date";
}

const DOCUMENT_TONES: Readonly<Record<string, BadgeTone>> = { pending: "warning", posted: "success", rejected: "neutral", failed: "danger" };
const PARTNER_TONES: Readonly<Record<string, BadgeTone>> = { active: "success", pending: "warning", blocked: "danger" };

export function documentTone(status: string): BadgeTone {
  return Object.hasOwn(DOCUMENT_TONES, status) ? (DOCUMENT_TONES[status] ?? "neutral") : "neutral";
}

export function partnerTone(status: string): BadgeTone {
  return Object.hasOwn(PARTNER_TONES, status) ? (PARTNER_TONES[status] ?? "neutral") : "neutral";
}

export function canReview(document: PartnerDocument): boolean {
  return document.doc_type === "invoice" && document.status === "pending";
}

export function postedText(document: PartnerDocument): string | null {
  return document.status === "posted" && document.purchase_id !== null ? `Posted as purchase #${document.purchase_id}` : null;
}

/** The second line of a document's card: the partner's own reference when it has one, then the date. */
export function documentReference(document: PartnerDocument): string {
  const date = shownDate(document.doc_date);
  return document.remote_ref !== null && document.remote_ref !== "" ? `${document.remote_ref} · ${date}` : date;
}

// ---------------------------------------------------------------- invoice review

export function reviewCaption(preview: InvoicePreview): string {
  const title = preview.invoice_no !== null && preview.invoice_no !== "" ? `Invoice ${preview.invoice_no}` : "Invoice";
  const date = preview.date !== null && preview.date !== "" ? shownDate(preview.date) : "no date";
  return `${title} · ${date}`;
}

/** A product the user chose, with the option it came from so its name shows after the search moves on. */
export type ProductChoice = { productId: number; option: PickerOption<number> };

/** The review's choices, one per item code (and one per line that has no code). */
export type ReviewChoices = Readonly<Record<string, ProductChoice>>;

/**
 * A code made only of blanks is no code: the core matches nothing with it, and a mapping of it
 * would be stored as an empty code that no line ever finds.
 */
export function hasCode(line: PreviewLine): line is PreviewLine & { code: string } {
  return line.code !== null && line.code.trim() !== "";
}

/** Lines with one code share one choice; a line without a code has its own. */
export function choiceKey(line: PreviewLine, index: number): string {
  return hasCode(line) ? `code:${line.code}` : `line:${index}`;
}

export function chooseProduct(choices: ReviewChoices, line: PreviewLine, index: number, choice: ProductChoice): ReviewChoices {
  return { ...choices, [choiceKey(line, index)]: choice };
}

export function choiceFor(choices: ReviewChoices, line: PreviewLine, index: number): ProductChoice | undefined {
  const key = choiceKey(line, index);
  return Object.hasOwn(choices, key) ? choices[key] : undefined;
}

export function isLineMatched(choices: ReviewChoices, line: PreviewLine, index: number): boolean {
  return line.product_id !== null || choiceFor(choices, line, index) !== undefined;
}

export function unmatchedCount(lines: readonly PreviewLine[], choices: ReviewChoices): number {
  return lines.reduce((count, line, index) => (isLineMatched(choices, line, index) ? count : count + 1), 0);
}

export function unmatchedText(count: number): string {
  return `${count} line(s) still need a product. Your choice is remembered, so this wholesaler's codes are only matched once.`;
}

export function approveTooltip(unmatched: number): string {
  return unmatched > 0 ? "Match every line first" : "Post as a purchase";
}

/**
 * One mapping per code the user chose a product for, in the order the codes first appear, with
 * the code exactly as the preview gave it. Lines the preview matched and lines without a code add
 * none.
 */
export function buildMappings(lines: readonly PreviewLine[], choices: ReviewChoices): CodeMapping[] {
  const mappings: CodeMapping[] = [];
  const seen = new Set<string>();
  lines.forEach((line, index) => {
    if (line.product_id !== null || !hasCode(line) || seen.has(line.code)) return;
    const choice = choiceFor(choices, line, index);
    if (choice === undefined) return;
    seen.add(line.code);
    mappings.push({ remote_code: line.code, product_id: choice.productId });
  });
  return mappings;
}

export function productOption(product: { id: number; name: string; sku: string | null }): PickerOption<number> {
  return product.sku !== null && product.sku !== ""
    ? { value: product.id, label: product.name, sublabel: product.sku }
    : { value: product.id, label: product.name };
}

/** What the picker sends as the product search: the typed text, or null when there is none. */
export function productSearchArgs(search: string): { search: string | null; limit: number; activeOnly: true } {
  const text = search.trim();
  return { search: text === "" ? null : text, limit: 50, activeOnly: true };
}

// ---------------------------------------------------------------- requirement composer

export const COMPOSER_ROWS = 200;

export function offeredWholesalers(partners: readonly TradePartner[] | undefined): TradePartner[] {
  return (partners ?? []).filter((partner) => partner.status === "active" && partner.direction === "supplier");
}

/** The goods below their reorder level, in the order the summary gave them, at most 200. */
export function composerRows(summary: readonly StockSummaryRow[] | undefined): StockSummaryRow[] {
  const rows: StockSummaryRow[] = [];
  for (const row of summary ?? []) {
    if (rows.length === COMPOSER_ROWS) break;
    if (row.is_low && !row.is_service) rows.push(row);
  }
  return rows;
}

export type OrderQuantities = Readonly<Record<number, string>>;

/**
 * An order quantity in thousandths, or null for a blank box or text that is not a number. Text
 * such as "12..5" is never read as the 12 it starts with: that would order a figure nobody typed.
 */
export function orderQuantity(text: string | undefined): number | null {
  return readQuantity(text ?? "");
}

/** Why a box's text cannot be ordered; a blank, zero, negative or tiny figure simply orders nothing. */
export function orderQuantityIssue(text: string | undefined): string | null {
  return checkQuantity(text ?? "", { label: "Order qty", min: null, decimals: Number.POSITIVE_INFINITY });
}

export function isRowSelected(text: string | undefined): boolean {
  const quantity = orderQuantity(text);
  return quantity !== null && quantity > 0;
}

export function selectedCount(rows: readonly StockSummaryRow[], quantities: OrderQuantities): number {
  return rows.reduce((count, row) => (isRowSelected(quantities[row.product_id]) ? count + 1 : count), 0);
}

export function selectedText(count: number): string {
  return `${count} item(s) selected`;
}

export function requirementItems(rows: readonly StockSummaryRow[], quantities: OrderQuantities): RequirementLine[] {
  const items: RequirementLine[] = [];
  for (const row of rows) {
    const quantity = orderQuantity(quantities[row.product_id]);
    if (quantity === null || quantity <= 0) continue;
    items.push({ code: row.sku, name: row.name, qty_milli: quantity, unit: row.unit_symbol, on_hand_milli: row.quantity_on_hand });
  }
  return items;
}

export type RequirementArgs = { partnerId: number; note: string | null; items: RequirementLine[] };

/** The first reason not to send, with the row whose box is at fault when there is one. */
export type SendProblem = { message: string; productId?: number };

/**
 * The checks before a requirement goes out, in order: a wholesaler, every typed box readable, and
 * at least one quantity. Anything else is the core's to refuse.
 */
export function sendProblem(partnerId: number | null, rows: readonly StockSummaryRow[], quantities: OrderQuantities): SendProblem | null {
  if (partnerId === null) return { message: "Choose a wholesaler" };
  for (const row of rows) {
    const issue = orderQuantityIssue(quantities[row.product_id]);
    if (issue !== null) return { message: `${row.name}: ${issue}`, productId: row.product_id };
  }
  if (selectedCount(rows, quantities) === 0) return { message: "Enter a quantity for at least one item" };
  return null;
}

export function requirementArgs(partnerId: number, note: string, rows: readonly StockSummaryRow[], quantities: OrderQuantities): RequirementArgs {
  return { partnerId, note: trimToNull(note), items: requirementItems(rows, quantities) };
}

// ---------------------------------------------------------------- partners

/** A pasted Computer ID: every blank and line break out, letters lower-cased. */
export function cleanComputerId(text: string): string {
  return text.replace(/\s+/gu, "").toLowerCase();
}

const COMPUTER_ID = /^[0-9a-f]{64}$/;

export function isComputerId(text: string): boolean {
  return COMPUTER_ID.test(text);
}

export function computerIdError(text: string): string | null {
  if (text === "" || isComputerId(text)) return null;
  return `A Computer ID is 64 letters and digits (${[...text].length} entered) — paste the whole thing`;
}

export function directionText(direction: string): string {
  return direction === "supplier" ? "supplies us" : "we supply them";
}

/** What a partner's card offers beyond its name. */
export type PartnerState = "waiting" | "respond" | "ledger" | "none";

export function partnerState(partner: TradePartner): PartnerState {
  if (partner.status === "pending") return partner.direction === "supplier" ? "waiting" : partner.direction === "customer" ? "respond" : "none";
  if (partner.status === "active" && partner.direction === "supplier") return "ledger";
  return "none";
}

/** The supplier drop-down's value for "— Not linked —" and for a supplier id. */
export function supplierValue(supplierId: number | null): string {
  return supplierId === null ? "" : String(supplierId);
}

export function supplierFromValue(value: string): number | null {
  return value === "" ? null : Number(value);
}

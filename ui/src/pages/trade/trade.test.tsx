import { afterEach, describe, expect, it } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent, { type UserEvent } from "@testing-library/user-event";
import { todayIso } from "../../lib/format";
import { toast } from "../../lib/toast";
import { diagnosticsReply } from "../../test/diagnostics";
import { renderWithProviders } from "../../test/render";
import { installFakeShell, removeFakeShell, type FakeHandler, type FakeReply } from "../../test/shell";
import { TradePage } from "./TradePage";
import type { InvoicePreview, PartnerDocument, TradePartner } from "./types";

const ID = "0123456789abcdef".repeat(4);

function partner(id: number, name: string, status: string, direction: string, supplierId: number | null = null): TradePartner {
  return { id, org_id: `org-${id}`, name, status, direction, remote_link_id: `link-${id}`, supplier_id: supplierId, inbound_policy: "propose" };
}

const PARTNERS = [
  partner(1, "Sharma Wholesale", "active", "supplier", 3),
  partner(2, "Gupta Traders", "active", "customer"),
  partner(3, "Mehta Supplies", "pending", "supplier"),
  partner(4, "Corner Shop", "pending", "customer"),
];

function document(id: number, status: string, extra: Partial<PartnerDocument> = {}): PartnerDocument {
  return {
    id,
    partner_id: 1,
    partner_name: "Sharma Wholesale",
    remote_id: `r${id}`,
    direction: "inbound",
    doc_type: "invoice",
    remote_ref: `SW-${id}`,
    doc_date: "2026-12-01",
    payload_json: "{}",
    status,
    purchase_id: null,
    created_at: id,
    ...extra,
  };
}

const INBOUND = [
  document(11, "pending"),
  document(12, "pending", { doc_type: "order", remote_ref: null }),
  document(13, "posted", { purchase_id: 31 }),
  document(14, "posted"),
];

const OUTBOUND = [document(21, "approved", { direction: "outbound", doc_type: "requirement", partner_name: "Sharma Wholesale", doc_date: "2026-12-13" })];

const PREVIEW: InvoicePreview = {
  document_id: 11,
  partner_name: "Sharma Wholesale",
  invoice_no: "SW-11",
  date: "2026-12-01",
  lines: [
    { code: "HX-10", name: "Hex bolt 10mm", qty_milli: 50000, rate_paise: 450, discount_percent: 0, product_id: 5, product_name: "Hex Bolt M10" },
    { code: "AB", name: "Anchor bolt", qty_milli: 10000, rate_paise: 1200, discount_percent: 0, product_id: null, product_name: null },
    { code: "AB", name: "Anchor bolt (box)", qty_milli: 2000, rate_paise: 1150, discount_percent: 0, product_id: null, product_name: null },
  ],
  ready: false,
};

const PRODUCTS = [
  { id: 40, name: "Anchor Bolt 12mm", sku: "ANC-12", is_active: true },
  { id: 41, name: "Anchor Fastener", sku: null, is_active: true },
];

function stockRow(id: number, name: string, extra: Record<string, unknown> = {}) {
  return {
    product_id: id,
    name,
    sku: `S-${id}`,
    unit_symbol: "Pcs",
    quantity_on_hand: 2000,
    average_cost: 0,
    stock_value: 0,
    reorder_level: 10000,
    is_low: true,
    is_service: false,
    ...extra,
  };
}

const SUMMARY = [
  stockRow(40, "Anchor Bolt 12mm"),
  stockRow(50, "Fitting Labour", { is_service: true }),
  stockRow(60, "Gate Hinge", { sku: null, unit_symbol: null, quantity_on_hand: 0 }),
  stockRow(70, "Wall Plug", { is_low: false }),
];

const SUPPLIERS = [
  { id: 3, name: "Sharma Wholesale Ledger" },
  { id: 4, name: "Verma & Sons" },
];

const DEFAULTS: Record<string, FakeHandler> = {
  trade_partners: () => ({ ok: PARTNERS }),
  trade_documents: (args) => ({ ok: args.direction === "inbound" ? INBOUND : args.direction === "outbound" ? OUTBOUND : [] }),
  trade_preview_invoice: () => ({ ok: PREVIEW }),
  products_list: (args) => {
    const search = typeof args.search === "string" ? args.search.toLowerCase() : "";
    return { ok: PRODUCTS.filter((product) => product.name.toLowerCase().includes(search)) };
  },
  stock_summary: () => ({ ok: SUMMARY }),
  suppliers_list: () => ({ ok: SUPPLIERS }),
  trade_sync: () => ({ ok: { partners: 2, documents: 3 } }),
  trade_post_invoice: () => ({ ok: 31 }),
  trade_decline: () => ({ ok: null }),
  trade_send_requirement: () => ({ ok: null }),
  trade_request_link: () => ({ ok: 9 }),
  trade_respond: () => ({ ok: null }),
  trade_link_supplier: () => ({ ok: null }),
};

function renderTrade(handlers: Record<string, FakeHandler> = {}) {
  const shell = installFakeShell({ ...DEFAULTS, ...handlers });
  const user = userEvent.setup();
  renderWithProviders(<TradePage />);
  return { shell, user };
}

/** A reply held back until the test lets it go. */
function held(reply: FakeReply) {
  let release: () => void = () => undefined;
  const gate = new Promise<void>((resolve) => {
    release = resolve;
  });
  const handler: FakeHandler = async () => {
    await gate;
    return reply;
  };
  return { handler, release: () => release() };
}

const refusal = (message: string): FakeReply => ({ err: { code: "MESSAGE", message } });

async function openTab(user: UserEvent, name: RegExp | string) {
  await user.click(screen.getByRole("tab", { name }));
}

async function openReview(user: UserEvent) {
  const card = (await screen.findAllByTestId("inbox-document"))[0];
  if (card === undefined) throw new Error("no inbox card");
  await user.click(within(card).getByRole("button", { name: "Review" }));
  return card;
}

afterEach(() => {
  removeFakeShell();
  toast.dismiss();
});

describe("TradePage", () => {
  it("opens on the inbox, loads every list at once and contacts no relay", async () => {
    const { shell } = renderTrade();
    const cards = await screen.findAllByTestId("inbox-document");
    expect(screen.getByRole("tab", { name: "Inbox (2)" }).getAttribute("aria-selected")).toBe("true");
    expect(cards.map((card) => card.textContent)).toEqual([
      "Sharma WholesalependinginvoiceSW-11 · 01 Dec 2026Review",
      "Sharma Wholesalependingorder01 Dec 2026",
      "Sharma WholesalepostedinvoiceSW-13 · 01 Dec 2026Posted as purchase #31",
      "Sharma WholesalepostedinvoiceSW-14 · 01 Dec 2026",
    ]);
    expect(within(cards[0] as HTMLElement).getByText("pending").getAttribute("data-tone")).toBe("warning");
    expect(within(cards[2] as HTMLElement).getByText("posted").getAttribute("data-tone")).toBe("success");
    // The panels not shown have loaded too; the diagnostics say whether the build has the network.
    await waitFor(() =>
      expect(new Set(shell.calls.map((call) => call.name))).toEqual(
        new Set(["app_diagnostics", "trade_documents", "trade_partners", "stock_summary", "suppliers_list"]),
      ),
    );
    expect(shell.callsOf("trade_documents").map((call) => call.args)).toEqual(expect.arrayContaining([{ direction: "inbound" }, { direction: "outbound" }]));
    expect(shell.callsOf("stock_summary")[0]?.args).toEqual({ search: null });
    expect(shell.callsOf("suppliers_list")[0]?.args).toEqual({ search: null });
  });

  it("shows a spinner while the inbox loads", async () => {
    const inbox = held({ ok: [] });
    renderTrade({ trade_documents: inbox.handler });
    expect(screen.getAllByRole("progressbar").length).toBeGreaterThan(0);
    inbox.release();
    expect(await screen.findByText("Check for updates", { selector: "strong" })).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Inbox" })).toBeTruthy();
  });

  it("shows each part's empty state, and no message, when its list fails to load", async () => {
    const failed = () => refusal("Database error: disk I/O error");
    renderTrade({ trade_documents: failed, trade_partners: failed, stock_summary: failed, suppliers_list: failed });
    expect(await screen.findByText(/Nothing waiting\. Press/)).toBeTruthy();
    expect(screen.getByText("Nothing sent yet.")).toBeTruthy();
    expect(screen.getByText("No trading partners yet. Add your wholesaler above using their Computer ID.")).toBeTruthy();
    expect(screen.getByText(/No linked wholesaler yet\. Add one on the/)).toBeTruthy();
    expect(screen.queryByText(/disk I\/O error/)).toBeNull();
  });

  it("checks for updates with a busy label, counts what arrived and reloads the lists", async () => {
    const sync = held({ ok: { partners: 2, documents: 3 } });
    const { shell, user } = renderTrade({ trade_sync: sync.handler });
    await screen.findAllByTestId("inbox-document");
    const before = shell.callsOf("trade_documents").length;
    await user.click(screen.getByRole("button", { name: "Check for updates" }));
    const busy = screen.getByRole("button", { name: /Checking…/ }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    sync.release();
    expect(await screen.findByText("3 new document(s) received")).toBeTruthy();
    expect(shell.callsOf("trade_sync")[0]?.args).toEqual({});
    await waitFor(() => expect(shell.callsOf("trade_documents").length).toBeGreaterThan(before));
  });

  it("says Up to date when nothing new came", async () => {
    const { user } = renderTrade({ trade_sync: () => ({ ok: { partners: 1, documents: 0 } }) });
    await user.click(screen.getByRole("button", { name: "Check for updates" }));
    expect(await screen.findByText("Up to date")).toBeTruthy();
  });
});

describe("InvoiceReview", () => {
  it("keeps Approve & post disabled, with its reason, until every line has a product; one choice serves a shared code", async () => {
    const { shell, user } = renderTrade();
    await openReview(user);
    const review = await screen.findByTestId("invoice-review");
    expect(within(review).getByText("Invoice SW-11 · 01 Dec 2026")).toBeTruthy();
    expect(within(review).getByText("→ Hex Bolt M10")).toBeTruthy();
    expect(within(review).getByText("2 line(s) still need a product. Your choice is remembered, so this wholesaler's codes are only matched once.")).toBeTruthy();
    const approve = within(review).getByRole("button", { name: "Approve & post" }) as HTMLButtonElement;
    expect(approve.disabled).toBe(true);
    await user.hover(screen.getByTestId("approve-wrapper"));
    expect((await screen.findByRole("tooltip")).textContent).toBe("Match every line first");
    await user.unhover(screen.getByTestId("approve-wrapper"));

    const pickers = within(review).getAllByRole("combobox");
    expect(pickers).toHaveLength(2);
    expect((pickers[0] as HTMLInputElement).placeholder).toBe("Match to a product…");
    await user.type(pickers[0] as HTMLElement, "  anchor b ");
    await waitFor(() => expect(shell.callsOf("products_list").at(-1)?.args).toEqual({ search: "anchor b", limit: 50, activeOnly: true }));
    const option = await screen.findByRole("option", { name: /Anchor Bolt 12mm/ });
    expect(option.textContent).toBe("Anchor Bolt 12mmANC-12");
    await user.click(option);

    // Both lines with code AB are matched by the one choice, and the name stays as the search moves on.
    expect(pickers.map((picker) => (picker as HTMLInputElement).value)).toEqual(["Anchor Bolt 12mm", "Anchor Bolt 12mm"]);
    expect(within(review).queryByText(/still need a product/)).toBeNull();
    expect(approve.disabled).toBe(false);

    await user.click(approve);
    await waitFor(() => expect(shell.callsOf("trade_post_invoice")).toHaveLength(1));
    expect(shell.callsOf("trade_post_invoice")[0]?.args).toEqual({ documentId: 11, mappings: [{ remote_code: "AB", product_id: 40 }], today: todayIso() });
    expect(await screen.findByText("Invoice posted")).toBeTruthy();
    await waitFor(() => expect(screen.queryByTestId("invoice-review")).toBeNull());
  });

  it("shows the core's refusal unchanged and keeps the review and its choices", async () => {
    const { user } = renderTrade({
      trade_preview_invoice: () => ({ ok: { ...PREVIEW, lines: [{ ...PREVIEW.lines[1], code: null }] } }),
      trade_post_invoice: () => refusal("Choose a product for: Anchor bolt"),
    });
    await openReview(user);
    const review = await screen.findByTestId("invoice-review");
    await user.click(within(review).getByRole("combobox"));
    await user.click(await screen.findByRole("option", { name: /Anchor Fastener/ }));
    await user.click(within(review).getByRole("button", { name: "Approve & post" }));
    expect(await screen.findByText("Choose a product for: Anchor bolt")).toBeTruthy();
    expect((within(screen.getByTestId("invoice-review")).getByRole("combobox") as HTMLInputElement).value).toBe("Anchor Fastener");
  });

  it("shows only its own sentence when the invoice cannot be read", async () => {
    const { user } = renderTrade({ trade_preview_invoice: () => refusal("That invoice could not be read: missing field `items` at line 1 column 2") });
    const card = await openReview(user);
    expect(await within(card).findByText("That invoice could not be read.")).toBeTruthy();
    expect(screen.queryByText(/missing field/)).toBeNull();
    expect(within(card).queryByRole("button", { name: "Approve & post" })).toBeNull();
  });

  it("declines with no note and no question asked", async () => {
    const { shell, user } = renderTrade();
    await openReview(user);
    const review = await screen.findByTestId("invoice-review");
    await user.click(within(review).getByRole("button", { name: "Decline" }));
    expect(await screen.findByText("Invoice declined")).toBeTruthy();
    expect(shell.callsOf("trade_decline")[0]?.args).toEqual({ documentId: 11, note: null });
    await waitFor(() => expect(screen.queryByTestId("invoice-review")).toBeNull());
  });
});

describe("RequirementComposer", () => {
  it("sends the typed quantities to the chosen wholesaler, then clears only the quantities", async () => {
    const send = held({ ok: null });
    const { shell, user } = renderTrade({ trade_send_requirement: send.handler });
    await openTab(user, "Send requirement");
    const sendTo = await screen.findByRole("combobox", { name: "Send to" });
    // Only the active wholesaler that supplies the shop is offered.
    expect(within(sendTo).getAllByRole("option").map((option) => option.textContent)).toEqual(["— Choose a wholesaler —", "Sharma Wholesale"]);
    const rows = await screen.findAllByTestId("requirement-row");
    expect(rows.map((row) => row.querySelector("span")?.textContent)).toEqual(["Anchor Bolt 12mmS-40", "Gate Hinge"]);

    await user.click(screen.getByRole("button", { name: "Send requirement" }));
    expect(await screen.findByText("Choose a wholesaler")).toBeTruthy();
    await user.selectOptions(sendTo, "Sharma Wholesale");
    await user.click(screen.getByRole("button", { name: "Send requirement" }));
    expect(await screen.findByText("Enter a quantity for at least one item")).toBeTruthy();

    const hinge = screen.getByRole("textbox", { name: "Order qty for Gate Hinge" }) as HTMLInputElement;
    await user.type(hinge, "2.5");
    expect(screen.getByTestId("selected-count").textContent).toBe("1 item(s) selected");
    await user.type(screen.getByRole("textbox", { name: "Note" }), "  by Friday  ");
    await user.click(screen.getByRole("button", { name: "Send requirement" }));
    expect((screen.getByRole("button", { name: /Sending…/ }) as HTMLButtonElement).disabled).toBe(true);
    send.release();
    expect(await screen.findByText("Requirement sent")).toBeTruthy();
    expect(shell.callsOf("trade_send_requirement")[0]?.args).toEqual({
      partnerId: 1,
      note: "by Friday",
      items: [{ code: null, name: "Gate Hinge", qty_milli: 2500, unit: null, on_hand_milli: 0 }],
    });
    await waitFor(() => expect(hinge.value).toBe(""));
    expect(screen.getByTestId("selected-count").textContent).toBe("0 item(s) selected");
    expect((sendTo as HTMLSelectElement).value).toBe("1");
    expect((screen.getByRole("textbox", { name: "Note" }) as HTMLInputElement).value).toBe("  by Friday  ");
  });

  it("keeps everything after the core refuses, and refuses a box it cannot read before sending", async () => {
    const { shell, user } = renderTrade({ trade_send_requirement: () => refusal("That partner has not accepted the link yet.") });
    await openTab(user, "Send requirement");
    await user.selectOptions(await screen.findByRole("combobox", { name: "Send to" }), "Sharma Wholesale");
    const anchor = (await screen.findByRole("textbox", { name: "Order qty for Anchor Bolt 12mm" })) as HTMLInputElement;
    await user.type(anchor, "12..5");
    expect(anchor.getAttribute("aria-invalid")).toBe("true");
    await user.click(screen.getByRole("button", { name: "Send requirement" }));
    expect(await screen.findByText("Anchor Bolt 12mm: Order qty must be a number")).toBeTruthy();
    expect(shell.callsOf("trade_send_requirement")).toHaveLength(0);

    await user.clear(anchor);
    await user.type(anchor, "4");
    await user.click(screen.getByRole("button", { name: "Send requirement" }));
    expect(await screen.findByText("That partner has not accepted the link yet.")).toBeTruthy();
    expect(anchor.value).toBe("4");
  });
});

describe("TradePartnersPanel", () => {
  it("cleans a pasted Computer ID, says what is wrong, and sends the request only when it is whole", async () => {
    const { shell, user } = renderTrade();
    await openTab(user, "Partners");
    const box = screen.getByRole("textbox", { name: "Add a wholesaler by Computer ID" }) as HTMLInputElement;
    const send = screen.getByRole("button", { name: "Send request" }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    await user.click(box);
    await user.paste(` ${ID.slice(1, 30).toUpperCase()}\n ${ID.slice(30)} `);
    expect(box.value).toBe(ID.slice(1));
    expect(screen.getByRole("alert").textContent).toBe("A Computer ID is 64 letters and digits (63 entered) — paste the whole thing");
    expect(send.disabled).toBe(true);

    await user.clear(box);
    await user.paste(ID.toUpperCase());
    expect(screen.queryByRole("alert")).toBeNull();
    expect(send.disabled).toBe(false);
    await user.click(send);
    expect(await screen.findByText("Request sent — they must accept before anything can be exchanged")).toBeTruthy();
    expect(shell.callsOf("trade_request_link")[0]?.args).toEqual({ computerId: ID });
    expect(box.value).toBe("");
  });

  it("shows each partner by its state, answers requests and links the ledger", async () => {
    const { shell, user } = renderTrade();
    await openTab(user, "Partners");
    const cards = await screen.findAllByTestId("partner-card");
    const card = (name: string) => {
      const found = cards.find((each) => each.textContent?.includes(name));
      if (found === undefined) throw new Error(`no card for ${name}`);
      return found;
    };
    expect(within(card("Mehta Supplies")).getByText("Waiting for them to accept")).toBeTruthy();
    expect(within(card("Mehta Supplies")).queryByRole("button")).toBeNull();
    expect(within(card("Gupta Traders")).queryByRole("combobox")).toBeNull();
    expect(within(card("Gupta Traders")).getByText("we supply them")).toBeTruthy();

    await user.click(within(card("Corner Shop")).getByRole("button", { name: "Accept" }));
    await waitFor(() => expect(shell.callsOf("trade_respond")[0]?.args).toEqual({ remoteLinkId: "link-4", action: "accept" }));
    await user.click(within(card("Corner Shop")).getByRole("button", { name: "Decline" }));
    await waitFor(() => expect(shell.callsOf("trade_respond")[1]?.args).toEqual({ remoteLinkId: "link-4", action: "decline" }));

    const ledger = within(card("Sharma Wholesale")).getByRole("combobox", { name: "Post their invoices against" }) as HTMLSelectElement;
    expect(ledger.value).toBe("3");
    await user.selectOptions(ledger, "— Not linked —");
    expect(await screen.findByText("Ledger linked")).toBeTruthy();
    expect(shell.callsOf("trade_link_supplier")[0]?.args).toEqual({ partnerId: 1, supplierId: null });
    // The drop-down shows what is stored; this fake still stores 3.
    await waitFor(() => expect(shell.callsOf("trade_partners").length).toBeGreaterThan(1));
    expect(ledger.value).toBe("3");
  });
});

describe("SentDocuments", () => {
  it("lists what was sent with its type and date", async () => {
    const { user } = renderTrade();
    await openTab(user, "Sent");
    const rows = await screen.findAllByTestId("sent-document");
    expect(rows.map((row) => row.textContent)).toEqual(["Sharma Wholesalerequirement13 Dec 2026"]);
  });
});

describe("the trade page of a build without the trade network's address", () => {
  it.each([
    ["without it", false],
    ["with it", true],
  ])("a build %s", async (_case, inBuild) => {
    const { shell, user } = renderTrade({
      app_diagnostics: () => diagnosticsReply({ trade_configured: inBuild }),
      trade_documents: () => ({ ok: [] }),
    });
    const check = screen.getByRole("button", { name: "Check for updates" });
    await waitFor(() => expect(check.hasAttribute("disabled")).toBe(!inBuild));
    expect(screen.queryByText("Not available in this build") !== null).toBe(!inBuild);
    expect(screen.queryByText(/internet connection/)).toBeNull();
    // The empty inbox sends nobody to a button that cannot work.
    await screen.findByText(/^Nothing waiting/);
    expect(screen.queryByText("Check for updates", { selector: "strong" }) !== null).toBe(inBuild);
    await openTab(user, "Send requirement");
    expect(screen.getByRole("button", { name: "Send requirement" }).hasAttribute("disabled")).toBe(!inBuild);
    await openTab(user, "Partners");
    await user.type(screen.getByPlaceholderText("64-character Computer ID"), ID);
    expect(screen.getByRole("button", { name: "Send request" }).hasAttribute("disabled")).toBe(!inBuild);
    await user.click(check);
    await waitFor(() => expect(shell.callsOf("trade_sync")).toHaveLength(inBuild ? 1 : 0));
  });
});

// The trade page in the real window against the real core and the fake relay
// (build/ferovanta-fakes, reached through FEROVANTA_TEST_ORIGIN): a shop links a wholesaler by its
// Computer ID, receives its invoice, matches the codes the core could not, posts it as a purchase,
// declines another invoice, sends a requirement for what runs low, and accepts a link that another
// installation asked for. The relay's answers are scripted one request at a time; what the program
// sent is read back from the fake. Masters are made through the core; everything else is clicked
// and typed.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { By } from "selenium-webdriver";

import { launchReady, stopEnvironment } from "../lib/app.mjs";
import { startFakes } from "../lib/fakes.mjs";
import { pageHelpers } from "../lib/page.mjs";
import { partyInput as party, productInput as product, seededMasters } from "../lib/records.mjs";

const OPENING_DATE = "2025-04-01";
const WHOLESALER_ID = "3f9a0c6e1b7d4258a9e0c3b6d1f47a2e8c5b9d0a6e3f1c7b4a2d8e5f0b9c6a1d";
// The Computer ID as a wholesaler reads it out: in capitals, broken over lines.
const PASTED_ID = ` ${WHOLESALER_ID.slice(0, 32).toUpperCase()}\n  ${WHOLESALER_ID.slice(32, 48)} ${WHOLESALER_ID.slice(48).toUpperCase()}\t`;
const RELAY = "/api/trade";

const pad = (n) => String(n).padStart(2, "0");
const localDate = (date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
const utcDate = (date) => `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
/** A "YYYY-MM-DD" date as the pages show it. */
const shown = (iso) => {
  const [year, month, day] = iso.split("-");
  return `${day} ${MONTHS[Number(month) - 1]} ${year}`;
};

describe("the trade page", () => {
  let fakes;
  let app;
  let driver;
  let ledger;
  let hexBolt;
  let anchor;
  let purchaseId;
  const today = localDate(new Date());

  const { waitUntil, xpath, css, goTo, click, textOf, valueOf, toast, shoot, ok } = pageHelpers(() => driver, () => app);
  // A paste arrives as one input event carrying the whole text; React hears it through the native setter.
  const paste = (element, text) =>
    driver.executeScript(
      `const input = arguments[0];
       input.focus();
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[1]);
       input.dispatchEvent(new Event("input", { bubbles: true }));`,
      element,
      text,
    );
  const tab = (name) => xpath(`//main//*[@role="tab"][starts-with(normalize-space(.), ${JSON.stringify(name)})]`);
  const openTab = async (name) => {
    const element = await tab(name);
    await click(element);
    await waitUntil(`the ${name} tab`, async () => (await element.getAttribute("aria-selected")) === "true");
  };
  // The tabs are buttons too, and "Send requirement" is both, so buttons here are the ones that are not tabs.
  const button = (name, scope = "//main") => xpath(`${scope}//button[not(@role="tab")][normalize-space(.)=${JSON.stringify(name)}]`);
  const checkForUpdates = async () => click(await button("Check for updates"));

  // ------------------------------------------------------------------ the relay, one answer at a time

  const answer = (path, json) => fakes.script({ method: "POST", path: `${RELAY}${path}`, status: 200, json });
  const sent = async (path) => (await fakes.requests(`${RELAY}${path}`)).map((request) => JSON.parse(request.body));
  const link = (id, org, name, status, weSupply = false) => ({ id, partner_org: org, partner_name: name, status, we_supply: weSupply });
  const SHARMA_ACTIVE = link("link-sharma", "org-sharma", "Sharma Wholesale", "active");
  const sync = async (links, inbox) => {
    await answer("/links", { items: links });
    await answer("/inbox", { items: inbox });
    await checkForUpdates();
  };
  const invoice = (id, ref, items) => ({
    id,
    link_id: "link-sharma",
    doc_type: "invoice",
    remote_ref: ref,
    payload: JSON.stringify({ v: 1, invoice_no: ref, date: today, items }),
  });

  const badgeOf = (card) => driver.executeScript("return arguments[0].querySelector('[data-tone]')?.innerText ?? null", card);
  const partnerCard = (name) => xpath(`//main//*[@data-testid="partner-card"][.//span[normalize-space(.)=${JSON.stringify(name)}]]`);
  const inboxCards = () => driver.findElements(By.css('main [data-testid="inbox-document"]'));

  before(async () => {
    fakes = await startFakes();
    app = await launchReady({ env: { FEROVANTA_TEST_ORIGIN: fakes.origin } });
    driver = app.driver;
    await ok("company_update", { input: { name: "Trade Test Hardware", state_code: "27", gst_registration: "regular" } });
    const { pieces } = await seededMasters(ok);
    const make = (input) =>
      ok("products_create", {
        input: product({ base_unit_id: pieces.id, opening_stock_rate: 1000, opening_stock_date: OPENING_DATE, ...input }),
      });
    hexBolt = await make({ name: "Hex Bolt M10", sku: "HX-10", opening_stock: 5000 });
    anchor = await make({ name: "Anchor Bolt 12mm", sku: "ANC-12", opening_stock: 2000 });
    await make({ name: "Cement Bag 50kg", sku: "CEM-50", opening_stock: 2000, reorder_level: 10000 });
    await make({ name: "Wire Roll", opening_stock: 0, opening_stock_rate: null, opening_stock_date: null, reorder_level: 5000 });
    ledger = await ok("suppliers_create", { input: party({ name: "Sharma Wholesale Ledger" }) });
  });

  after(async () => {
    await app?.kill();
    await fakes?.stop();
    await stopEnvironment();
  });

  it("1. links a wholesaler by a pasted Computer ID, which then waits for them to accept", async () => {
    // Opening the page asks the relay nothing.
    await goTo("/trade");
    await css('main [role="tablist"]');
    await openTab("Partners");
    assert.deepEqual((await fakes.requests()).filter((request) => request.path.startsWith(RELAY)), []);

    await answer("/lookup", { org: "org-sharma", name: "Sharma Wholesale", link_status: null });
    await answer("/link", { status: "pending", id: "link-sharma", we_supply: false });
    const box = await css('main input[placeholder="64-character Computer ID"]');
    await paste(box, PASTED_ID);
    await waitUntil("the cleaned Computer ID", async () => (await valueOf(box)) === WHOLESALER_ID);
    const send = await button("Send request");
    await waitUntil("Send request to be enabled", async () => send.isEnabled());
    await click(send);
    await toast("Request sent — they must accept before anything can be exchanged");
    assert.equal(await valueOf(box), "");
    const card = await partnerCard("Sharma Wholesale");
    await waitUntil("the waiting card", async () => (await textOf(card)).includes("Waiting for them to accept"));
    assert.deepEqual((await sent("/lookup")).map((body) => body.computer_id), [WHOLESALER_ID]);
    assert.deepEqual((await sent("/link")).map((body) => body.partner_org), ["org-sharma"]);
  });

  it("2. shows the link active once they accept, and posts their bills against the chosen ledger", async () => {
    await sync([SHARMA_ACTIVE], []);
    await toast("Up to date");
    const card = await partnerCard("Sharma Wholesale");
    const select = await xpath(`//main//*[@data-testid="partner-card"]//select`);
    await waitUntil("the active badge", async () => (await badgeOf(card)) === "active");
    await driver.executeScript(
      `const select = arguments[0];
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, arguments[1]);
       select.dispatchEvent(new Event("change", { bubbles: true }));`,
      select,
      String(ledger.id),
    );
    await toast("Ledger linked");
    await waitUntil("the drop-down to show the stored ledger", async () => (await valueOf(select)) === String(ledger.id));
    const partners = await ok("trade_partners", {});
    assert.equal(partners.find((partner) => partner.org_id === "org-sharma").supplier_id, ledger.id);
    await shoot("trade-partners");
  });

  it("3. receives an invoice: one line matched by SKU, two sharing a code the shop does not know", async () => {
    await openTab("Inbox");
    await sync(
      [SHARMA_ACTIVE],
      [
        invoice("doc-101", "SW-101", [
          { code: "HX-10", name: "Hex bolt 10mm", qty_milli: 20000, rate_paise: 450 },
          { code: "WX-9", name: "Anchor bolt", qty_milli: 10000, rate_paise: 1200 },
          { code: "WX-9", name: "Anchor bolt (box of 10)", qty_milli: 5000, rate_paise: 1150 },
        ]),
      ],
    );
    await toast("1 new document(s) received");
    const inbox = await tab("Inbox");
    await waitUntil("the tab to count one", async () => (await textOf(inbox)) === "Inbox (1)");
    const cards = await inboxCards();
    assert.equal(cards.length, 1);
    const text = await textOf(cards[0]);
    for (const part of ["Sharma Wholesale", "INVOICE", `SW-101 · ${shown(today)}`, "Review"]) assert.ok(text.includes(part), `${part} in ${text}`);
    assert.equal(await badgeOf(cards[0]), "pending");
    await shoot("trade-inbox");
  });

  it("4. matches both unknown lines with one choice and posts the invoice as a purchase", async () => {
    await click(await button("Review"));
    const review = await css('main [data-testid="invoice-review"]');
    await waitUntil("the lines", async () => (await driver.findElements(By.css('main [data-testid="review-line"]'))).length === 3);
    assert.match(await textOf(review), /→ Hex Bolt M10/);
    const approve = await button("Approve & post");
    assert.equal(await approve.isEnabled(), false);

    const pickers = await driver.findElements(By.css('main [data-testid="invoice-review"] [role="combobox"]'));
    assert.equal(pickers.length, 2);
    await click(pickers[0]);
    await pickers[0].sendKeys("anchor");
    const option = await xpath(`//*[@role="option"][.//*[normalize-space(.)="Anchor Bolt 12mm"]]`);
    await click(option);
    await waitUntil("both lines to show the choice", async () =>
      (await Promise.all(pickers.map(valueOf))).every((value) => value === "Anchor Bolt 12mm"),
    );
    await waitUntil("Approve & post to be enabled", async () => approve.isEnabled());
    await shoot("trade-review");

    await click(approve);
    await toast("Invoice posted");
    const posted = await xpath(`//main//*[@data-testid="inbox-document"]//*[starts-with(normalize-space(.), "Posted as purchase #")]`);
    purchaseId = Number((await textOf(posted)).replace("Posted as purchase #", ""));
    assert.ok(Number.isInteger(purchaseId) && purchaseId > 0);

    const purchase = await ok("purchases_get", { id: purchaseId });
    assert.equal(purchase.supplier_id, ledger.id);
    assert.equal(purchase.supplier_invoice_no, "SW-101");
    assert.equal(purchase.doc_date, today);
    assert.deepEqual(
      purchase.items.map((item) => [item.product_id, item.quantity, item.rate]),
      [
        [hexBolt.id, 20000, 450],
        [anchor.id, 10000, 1200],
        [anchor.id, 5000, 1150],
      ],
    );
    const stock = await ok("stock_summary", { search: null });
    const onHand = (id) => stock.find((row) => row.product_id === id).quantity_on_hand;
    assert.equal(onHand(hexBolt.id), 25000);
    assert.equal(onHand(anchor.id), 17000);
    const acks = await sent("/ack");
    assert.deepEqual(acks.map((body) => [body.doc_id, body.status]), [["doc-101", "posted"]]);
  });

  it("5. declines a second invoice, and the relay hears it declined", async () => {
    await sync([SHARMA_ACTIVE], [invoice("doc-102", "SW-102", [{ code: "HX-10", name: "Hex bolt 10mm", qty_milli: 1000, rate_paise: 450 }])]);
    await toast("1 new document(s) received");
    await click(await button("Review"));
    await css('main [data-testid="invoice-review"]');
    await click(await button("Decline", '//main//*[@data-testid="invoice-review"]'));
    await toast("Invoice declined");
    await waitUntil("the review to close", async () => (await driver.findElements(By.css('main [data-testid="invoice-review"]'))).length === 0);
    const acks = await sent("/ack");
    assert.deepEqual(acks.at(-1), { ...acks.at(-1), doc_id: "doc-102", status: "declined", note: null });
    const documents = await ok("trade_documents", { direction: "inbound" });
    assert.equal(documents.find((document) => document.remote_id === "doc-102").status, "rejected");
  });

  it("6. sends a requirement for two low-stock items, listed on the Sent tab with today's UTC date", async () => {
    await openTab("Send requirement");
    const sendTo = await xpath('//main//label[normalize-space(.)="Send to"]/following-sibling::select');
    const offered = () => driver.executeScript("return [...arguments[0].options].map((option) => option.textContent)", sendTo);
    await waitUntil("the wholesaler to be offered", async () => (await offered()).includes("Sharma Wholesale"));
    // The customer-direction partner is not offered.
    assert.deepEqual(await offered(), ["— Choose a wholesaler —", "Sharma Wholesale"]);
    const rows = await driver.findElements(By.css('main [data-testid="requirement-row"]'));
    const names = await Promise.all(
      rows.map((row) => driver.executeScript("const cell = arguments[0].querySelector('span'); return [cell.firstChild.textContent, cell.querySelector('span')?.textContent ?? null]", row)),
    );
    assert.deepEqual(names, [["Cement Bag 50kg", "CEM-50"], ["Wire Roll", null]]);
    await driver.executeScript(
      `const select = arguments[0];
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, arguments[1]);
       select.dispatchEvent(new Event("change", { bubbles: true }));`,
      sendTo,
      String((await ok("trade_partners", {})).find((partner) => partner.org_id === "org-sharma").id),
    );
    await (await css('main input[aria-label="Order qty for Cement Bag 50kg"]')).sendKeys("20");
    await (await css('main input[aria-label="Order qty for Wire Roll"]')).sendKeys("2.5");
    await (await css('main input[placeholder="Optional"]')).sendKeys("Before Friday");
    const count = await css('main [data-testid="selected-count"]');
    await waitUntil("two items selected", async () => (await textOf(count)) === "2 item(s) selected");
    await shoot("trade-composer");

    await answer("/send", {});
    const before = new Date();
    await click(await button("Send requirement"));
    await toast("Requirement sent");
    await waitUntil("the quantities to clear", async () => (await textOf(count)) === "0 item(s) selected");
    const requests = await sent("/send");
    assert.equal(requests.length, 1);
    assert.equal(requests[0].link_id, "link-sharma");
    assert.equal(requests[0].doc_type, "requirement");
    assert.equal(
      requests[0].payload,
      JSON.stringify({
        items: [
          { code: "CEM-50", name: "Cement Bag 50kg", on_hand_milli: 2000, qty_milli: 20000, unit: "Pcs" },
          { code: null, name: "Wire Roll", on_hand_milli: 0, qty_milli: 2500, unit: "Pcs" },
        ],
        note: "Before Friday",
        v: 1,
      }),
    );

    await openTab("Sent");
    const sentRow = await css('main [data-testid="sent-document"]');
    const dates = new Set([utcDate(before), utcDate(new Date())].map(shown));
    await waitUntil("the requirement on the Sent tab", async () => {
      const [name, type, date] = await driver.executeScript("return [...arguments[0].children].map((cell) => cell.innerText)", sentRow);
      return name === "Sharma Wholesale" && type === "REQUIREMENT" && dates.has(date);
    });
  });

  it("7. accepts a link that another installation asked for", async () => {
    await openTab("Partners");
    await sync([SHARMA_ACTIVE, link("link-corner", "org-corner", "Corner Shop", "pending", true)], []);
    await toast("Up to date");
    const card = await partnerCard("Corner Shop");
    await waitUntil("the request card", async () => (await textOf(card)).includes("we supply them"));
    await answer("/link/respond", { status: "active" });
    await click(await button("Accept", '//main//*[@data-testid="partner-card"][.//span[normalize-space(.)="Corner Shop"]]'));
    await waitUntil("the link to be active", async () => (await badgeOf(await partnerCard("Corner Shop"))) === "active");
    assert.deepEqual(
      (await sent("/link/respond")).map((body) => [body.link_id, body.action]),
      [["link-corner", "accept"]],
    );
    await shoot("trade-partners-accepted");
  });
});

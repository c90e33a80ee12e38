import { describe, expect, it, vi } from "vitest";
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { stubLayout } from "../../test/layout";
import type { VoucherRecord } from "../../lib/voucher/types";
import { DataGrid } from "../DataGrid";
import { deleteColumn } from "./deleteColumn";
import { PaymentStatusBadge } from "./PaymentStatusBadge";

type Row = { id: number; invoice_no: string };

describe("deleteColumn", () => {
  const rows: Row[] = [
    { id: 1, invoice_no: "INV/26-27/0001" },
    { id: 2, invoice_no: "INV/26-27/0002" },
  ];

  function renderGrid() {
    stubLayout();
    const onDelete = vi.fn();
    const onRowActivate = vi.fn();
    render(
      <DataGrid<Row>
        columns={[{ key: "invoice_no", header: "Invoice" }, deleteColumn<Row>(onDelete)]}
        rows={rows}
        onRowActivate={onRowActivate}
        label="Sales"
      />,
    );
    const deleteOf = (number: string) =>
      within(screen.getByText(number).closest("[role=row]") as HTMLElement).getByRole("button", { name: "Delete" });
    return { onDelete, onRowActivate, deleteOf, user: userEvent.setup() };
  }

  it("is a narrow unnamed column on the right", () => {
    const column = deleteColumn<Row>(() => undefined);
    expect([column.key, column.header, column.width, column.align]).toEqual(["_delete", "", "56px", "right"]);
  });

  it("deletes the row it sits in without opening it, by click or double-click", async () => {
    const { onDelete, onRowActivate, deleteOf, user } = renderGrid();
    await user.click(deleteOf("INV/26-27/0002"));
    expect(onDelete).toHaveBeenCalledWith(rows[1]);
    await user.dblClick(deleteOf("INV/26-27/0001"));
    expect(onDelete).toHaveBeenLastCalledWith(rows[0]);
    expect(onRowActivate).not.toHaveBeenCalled();
  });

  it("keeps Enter on the button from opening the row", async () => {
    const { onDelete, onRowActivate, deleteOf, user } = renderGrid();
    deleteOf("INV/26-27/0001").focus();
    await user.keyboard("{Enter}");
    expect(onDelete).toHaveBeenCalledWith(rows[0]);
    expect(onRowActivate).not.toHaveBeenCalled();

    await user.dblClick(screen.getByText("INV/26-27/0002"));
    expect(onRowActivate).toHaveBeenCalledWith(rows[1]);
  });
});

describe("PaymentStatusBadge", () => {
  it.each<[string, VoucherRecord, string, string]>([
    ["a part-paid invoice", { doc_type: "sale", total: 100000, paid_amount: 40000, payment_mode: "upi" }, "Part paid · UPI", "warning"],
    ["a paid invoice", { doc_type: "sale", total: 100000, paid_amount: 100000, payment_mode: "cash" }, "Paid · Cash", "success"],
    ["an invoice on credit", { doc_type: "sale", total: 100000, paid_amount: 0, payment_mode: "credit" }, "Unpaid (credit)", "critical"],
    ["a part-paid purchase bill", { doc_type: "purchase", total: 100000, paid_amount: 1, payment_mode: "bank" }, "Part paid · Bank transfer", "warning"],
    ["a credit note with nothing refunded", { doc_type: "sale_return", total: 30000, paid_amount: 0 }, "Adjusted in account", "neutral"],
    ["a part-refunded credit note", { doc_type: "sale_return", total: 30000, paid_amount: 100, payment_mode: "upi" }, "Part refunded · UPI", "neutral"],
    ["a refunded debit note", { doc_type: "purchase_return", total: 30000, paid_amount: 30000, payment_mode: "cash" }, "Refund received · Cash", "success"],
  ])("shows %s as %j in the %s tone", (_case, doc, text, tone) => {
    const { container } = render(<PaymentStatusBadge doc={{ status: "confirmed", ...doc }} />);
    const badge = container.firstElementChild;
    expect(badge?.textContent).toBe(text);
    expect(badge?.getAttribute("data-tone")).toBe(tone);
  });

  it.each([
    ["a cancelled voucher", { doc_type: "sale", status: "cancelled", total: 100000, paid_amount: 100000 }],
    ["no voucher", null],
    ["a voucher not loaded yet", undefined],
  ])("shows nothing for %s", (_case, doc) => {
    const { container } = render(<PaymentStatusBadge doc={doc} />);
    expect(container.innerHTML).toBe("");
  });
});

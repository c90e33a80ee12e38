import type { KeyboardEvent, MouseEvent } from "react";
import { Trash2 } from "lucide-react";
import { IconButton } from "../Button";
import type { GridColumn } from "../DataGrid";

// The grid opens a row on a double-click or on Enter; neither may reach it from the delete button,
// or deleting a voucher would open it too.
function keepFromRow(event: KeyboardEvent | MouseEvent): void {
  event.stopPropagation();
}

/** The last column of a voucher grid: a delete button for the row. */
export function deleteColumn<R>(onDelete: (row: R) => void): GridColumn<R> {
  return {
    key: "_delete",
    header: "",
    width: "56px",
    align: "right",
    interactive: true,
    render: (row) => (
      <span className="inline-flex" onClick={keepFromRow} onDoubleClick={keepFromRow} onKeyDown={keepFromRow}>
        <IconButton icon={Trash2} title="Delete" size="sm" className="hover:text-critical" onClick={() => onDelete(row)} />
      </span>
    ),
  };
}

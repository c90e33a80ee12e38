import { Package } from "lucide-react";
import { Badge } from "../../components/display";
import type { GridColumn } from "../../components/DataGrid";
import { ListPage } from "../../components/ListPage";
import { formatMoney, formatQuantity } from "../../lib/format";
import { ProductForm } from "./ProductForm";
import { productValues } from "./productRules";
import type { Product } from "./types";

/** Goods whose stock has fallen under their reorder level; a service never runs low. */
export function isLowStock(product: Product): boolean {
  return !product.is_service && product.quantity_on_hand < product.reorder_level;
}

function stockText(product: Product): string {
  const quantity = formatQuantity(product.quantity_on_hand);
  return product.base_unit_symbol ? `${quantity} ${product.base_unit_symbol}` : quantity;
}

function status(product: Product) {
  if (product.is_service) {
    return <Badge tone="primary">Service</Badge>;
  }
  return product.is_active ? <Badge tone="success">Active</Badge> : <Badge tone="neutral">Inactive</Badge>;
}

const PRODUCT_COLUMNS: ReadonlyArray<GridColumn<Product>> = [
  { key: "name", header: "Name", sortable: true, width: "minmax(200px,1.5fr)" },
  { key: "sku", header: "SKU", width: "130px", render: (row) => row.sku ?? "—" },
  { key: "category_name", header: "Category", width: "minmax(120px,1fr)", render: (row) => row.category_name ?? "—" },
  {
    key: "sale_price",
    header: "Sale ₹",
    sortable: true,
    align: "right",
    width: "110px",
    render: (row) => (row.sale_price === null ? "—" : formatMoney(row.sale_price)),
    sortValue: (row) => row.sale_price ?? 0,
  },
  {
    key: "quantity_on_hand",
    header: "Stock",
    sortable: true,
    align: "right",
    width: "140px",
    render: (row) => (isLowStock(row) ? <span className="font-bold text-caution">{stockText(row)}</span> : stockText(row)),
  },
  { key: "status", header: "Status", width: "100px", render: status },
];

export function ProductsPage() {
  return (
    <ListPage
      title="Products"
      subtitle="Your catalogue — stock, pricing and tax"
      resource="products"
      columns={PRODUCT_COLUMNS}
      searchPlaceholder="Search name, SKU, barcode…"
      emptyIcon={Package}
      newLabel="New Product"
      formTitle="Product"
      formSize="xl"
      FormComponent={ProductForm}
      toFormValues={productValues}
    />
  );
}

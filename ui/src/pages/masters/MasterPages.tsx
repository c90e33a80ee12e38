import { BadgePercent, Boxes, Ruler, Tags, Truck, Users } from "lucide-react";
import { Badge } from "../../components/display";
import type { GridColumn } from "../../components/DataGrid";
import { ListPage } from "../../components/ListPage";
import { formatMoney, formatPercent } from "../../lib/format";
import { BrandForm, CategoryForm, namedValues } from "./NamedForm";
import { CustomerForm, partyValues, SupplierForm } from "./PartyForm";
import { TaxRateForm, taxRateValues } from "./TaxRateForm";
import type { NamedRecord, Party, TaxRate, Unit } from "./types";
import { UnitForm, unitValues } from "./UnitForm";

const orDash = (text: string | null | undefined) => (text === null || text === undefined || text === "" ? "—" : text);

const UNIT_COLUMNS: ReadonlyArray<GridColumn<Unit>> = [
  { key: "name", header: "Name", sortable: true, width: "minmax(220px,1fr)" },
  { key: "symbol", header: "Symbol", sortable: true, width: "200px" },
];

export function UnitsPage() {
  return (
    <ListPage
      title="Units"
      subtitle="Units of measure used across products and vouchers"
      resource="units"
      columns={UNIT_COLUMNS}
      searchPlaceholder="Search units…"
      emptyIcon={Ruler}
      newLabel="New Unit"
      formTitle="Unit"
      formSize="md"
      FormComponent={UnitForm}
      toFormValues={unitValues}
    />
  );
}

const TAX_RATE_COLUMNS: ReadonlyArray<GridColumn<TaxRate>> = [
  { key: "name", header: "Name", sortable: true, width: "minmax(220px,1fr)" },
  { key: "rate", header: "Rate", sortable: true, align: "right", width: "160px", render: (row) => formatPercent(row.rate) },
];

export function TaxRatesPage() {
  return (
    <ListPage
      title="Tax Rates"
      subtitle="GST slabs your items are charged at. Bills already saved keep the rate they were charged."
      resource="tax_rates"
      columns={TAX_RATE_COLUMNS}
      searchPlaceholder="Search rates…"
      emptyIcon={BadgePercent}
      newLabel="New Rate"
      formTitle="Tax Rate"
      formSize="md"
      FormComponent={TaxRateForm}
      toFormValues={taxRateValues}
    />
  );
}

function namedColumns(descriptionWidth: string, nameWidth: string): ReadonlyArray<GridColumn<NamedRecord>> {
  return [
    { key: "name", header: "Name", sortable: true, width: nameWidth },
    { key: "description", header: "Description", width: descriptionWidth, render: (row) => orDash(row.description) },
  ];
}

const CATEGORY_COLUMNS = namedColumns("minmax(200px,1.5fr)", "minmax(200px,1fr)");
const BRAND_COLUMNS = namedColumns("minmax(240px,2fr)", "minmax(220px,1fr)");

export function CategoriesPage() {
  return (
    <ListPage
      title="Categories"
      subtitle="Organise products into groups"
      resource="categories"
      columns={CATEGORY_COLUMNS}
      searchPlaceholder="Search categories…"
      emptyIcon={Boxes}
      newLabel="New Category"
      formTitle="Category"
      formSize="md"
      FormComponent={CategoryForm}
      toFormValues={namedValues}
    />
  );
}

export function BrandsPage() {
  return (
    <ListPage
      title="Brands"
      subtitle="Manufacturers and brands you stock"
      resource="brands"
      columns={BRAND_COLUMNS}
      searchPlaceholder="Search brands…"
      emptyIcon={Tags}
      newLabel="New Brand"
      formTitle="Brand"
      formSize="md"
      FormComponent={BrandForm}
      toFormValues={namedValues}
    />
  );
}

function partyColumns(moneyHeader: string): ReadonlyArray<GridColumn<Party>> {
  return [
    { key: "name", header: "Name", sortable: true, width: "minmax(180px,1fr)" },
    { key: "phone", header: "Phone", width: "150px", render: (row) => orDash(row.phone) },
    { key: "gstin", header: "GSTIN", width: "170px", render: (row) => orDash(row.gstin) },
    {
      key: "opening_balance",
      header: moneyHeader,
      sortable: true,
      align: "right",
      width: "130px",
      render: (row) => formatMoney(row.opening_balance),
    },
    {
      key: "is_active",
      header: "Status",
      width: "110px",
      render: (row) => (row.is_active ? <Badge tone="success">Active</Badge> : <Badge tone="neutral">Inactive</Badge>),
    },
  ];
}

const CUSTOMER_COLUMNS = partyColumns("Balance");
const SUPPLIER_COLUMNS = partyColumns("Opening");

export function CustomersPage() {
  return (
    <ListPage
      title="Customers"
      subtitle="People and businesses you sell to"
      resource="customers"
      columns={CUSTOMER_COLUMNS}
      searchPlaceholder="Search customers…"
      emptyIcon={Users}
      newLabel="New Customer"
      formTitle="Customer"
      formSize="lg"
      FormComponent={CustomerForm}
      toFormValues={partyValues}
    />
  );
}

export function SuppliersPage() {
  return (
    <ListPage
      title="Suppliers"
      subtitle="Vendors you purchase stock from"
      resource="suppliers"
      columns={SUPPLIER_COLUMNS}
      searchPlaceholder="Search suppliers…"
      emptyIcon={Truck}
      newLabel="New Supplier"
      formTitle="Supplier"
      formSize="lg"
      FormComponent={SupplierForm}
      toFormValues={partyValues}
    />
  );
}

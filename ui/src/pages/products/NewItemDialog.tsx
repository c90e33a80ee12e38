import { QuickCreateDialog } from "../../components/QuickCreateDialog";
import type { QuickCreateProps } from "../masters/quickCreate";
import { ProductForm } from "./ProductForm";
import { emptyProductValues } from "./productRules";
import type { Product } from "./types";

/** The sale and purchase editors' "New item": the whole product form, started from the typed name. */
export function NewItemDialog({ open, onClose, onCreated, name = "" }: QuickCreateProps<Product>) {
  return (
    <QuickCreateDialog
      resource="products"
      title="New item"
      size="xl"
      successMessage="Item added"
      form={ProductForm}
      defaultValues={{ ...emptyProductValues(), name }}
      open={open}
      onClose={onClose}
      onCreated={onCreated}
    />
  );
}

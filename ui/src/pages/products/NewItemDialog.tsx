import { quickCreateUse } from "../masters/quickCreate";
import { ProductForm } from "./ProductForm";
import { emptyProductValues, type ProductFormValues } from "./productRules";
import type { Product, ProductInput } from "./types";

/** The sale and purchase editors' "New item": the whole product form, started from the typed name. */
export const NewItemDialog = quickCreateUse<Product, ProductInput, Partial<ProductFormValues>>({
  resource: "products",
  title: "New item",
  size: "xl",
  successMessage: "Item added",
  form: ProductForm,
  startFrom: (name) => ({ ...emptyProductValues(), name }),
});

import type { ComponentType } from "react";
import type { FormComponentProps } from "../../components/ListPage";
import { QuickCreateDialog } from "../../components/QuickCreateDialog";
import type { DialogSize } from "../../components/Dialog";
import { BrandForm, CategoryForm, type NamedValues } from "./NamedForm";
import { EMPTY_PARTY_VALUES, QuickCustomerForm, SupplierForm, type PartyValues } from "./PartyForm";
import type { NamedInput, NamedRecord, Party, PartyInput } from "./types";

/** The quick creations other forms open; `name` is what the user had typed in the picker. */
export type QuickCreateProps<R> = {
  open: boolean;
  onClose: () => void;
  onCreated: (record: R) => void;
  name?: string;
};

type QuickCreateUse<I, V> = {
  resource: string;
  title: string;
  size: DialogSize;
  successMessage: string;
  form: ComponentType<FormComponentProps<I, V>>;
  /** The form's start from the typed name; without it the form starts empty. */
  startFrom?: (name: string) => V;
};

/** One use of the quick creation, fixed once, as the component its caller opens. */
export function quickCreateUse<R, I, V>({ startFrom, ...use }: QuickCreateUse<I, V>) {
  return function QuickCreate({ open, onClose, onCreated, name = "" }: QuickCreateProps<R>) {
    return (
      <QuickCreateDialog<R, I, V>
        {...use}
        {...(startFrom !== undefined ? { defaultValues: startFrom(name) } : {})}
        open={open}
        onClose={onClose}
        onCreated={onCreated}
      />
    );
  };
}

export const NewCategoryDialog = quickCreateUse<NamedRecord, NamedInput, Partial<NamedValues>>({
  resource: "categories",
  title: "New category",
  size: "md",
  successMessage: "Category added",
  form: CategoryForm,
});

export const NewBrandDialog = quickCreateUse<NamedRecord, NamedInput, Partial<NamedValues>>({
  resource: "brands",
  title: "New brand",
  size: "md",
  successMessage: "Brand added",
  form: BrandForm,
});

/** For the purchase editor: the supplier's GST registration decides whether its bills carry GST. */
export const NewSupplierDialog = quickCreateUse<Party, PartyInput, Partial<PartyValues>>({
  resource: "suppliers",
  title: "New supplier",
  size: "lg",
  successMessage: "Supplier added",
  form: SupplierForm,
  startFrom: (name) => ({ ...EMPTY_PARTY_VALUES, name }),
});

/** For the sale editor. */
export const NewCustomerDialog = quickCreateUse<Party, PartyInput, Partial<PartyValues>>({
  resource: "customers",
  title: "New customer",
  size: "lg",
  successMessage: "Customer added",
  form: QuickCustomerForm,
  startFrom: (name) => ({ ...EMPTY_PARTY_VALUES, name }),
});

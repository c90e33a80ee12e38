import { QuickCreateDialog } from "../../components/QuickCreateDialog";
import { BrandForm, CategoryForm } from "./NamedForm";
import { EMPTY_PARTY_VALUES, QuickCustomerForm, SupplierForm } from "./PartyForm";
import type { NamedRecord, Party } from "./types";

/** The quick creations other forms open; `name` is what the user had typed in the picker. */
export type QuickCreateProps<R> = {
  open: boolean;
  onClose: () => void;
  onCreated: (record: R) => void;
  name?: string;
};

export function NewCategoryDialog({ open, onClose, onCreated }: QuickCreateProps<NamedRecord>) {
  return (
    <QuickCreateDialog
      resource="categories"
      title="New category"
      size="md"
      successMessage="Category added"
      form={CategoryForm}
      open={open}
      onClose={onClose}
      onCreated={onCreated}
    />
  );
}

export function NewBrandDialog({ open, onClose, onCreated }: QuickCreateProps<NamedRecord>) {
  return (
    <QuickCreateDialog
      resource="brands"
      title="New brand"
      size="md"
      successMessage="Brand added"
      form={BrandForm}
      open={open}
      onClose={onClose}
      onCreated={onCreated}
    />
  );
}

/** For the purchase editor: the supplier's GST registration decides whether its bills carry GST. */
export function NewSupplierDialog({ open, onClose, onCreated, name = "" }: QuickCreateProps<Party>) {
  return (
    <QuickCreateDialog
      resource="suppliers"
      title="New supplier"
      size="lg"
      successMessage="Supplier added"
      form={SupplierForm}
      defaultValues={{ ...EMPTY_PARTY_VALUES, name }}
      open={open}
      onClose={onClose}
      onCreated={onCreated}
    />
  );
}

/** For the sale editor. */
export function NewCustomerDialog({ open, onClose, onCreated, name = "" }: QuickCreateProps<Party>) {
  return (
    <QuickCreateDialog
      resource="customers"
      title="New customer"
      size="lg"
      successMessage="Customer added"
      form={QuickCustomerForm}
      defaultValues={{ ...EMPTY_PARTY_VALUES, name }}
      open={open}
      onClose={onClose}
      onCreated={onCreated}
    />
  );
}

import { useMemo, useRef, useState } from "react";
import { keepPreviousData } from "@tanstack/react-query";
import { Save } from "lucide-react";
import { Button } from "../../components/Button";
import { Card, PageHeader } from "../../components/display";
import { Field, NumberInput, Select, TextInput } from "../../components/form";
import { refuseUnchosenPicker } from "../../components/pickerGuard";
import { Picker, type PickerOption } from "../../components/Picker";
import { answeredSearch, failedSearch, useCheckedCommandQuery, useCommandMutation } from "../../lib/commandQuery";
import { formatMoney, todayIso } from "../../lib/format";
import { toast } from "../../lib/toast";
import {
  ADJUST_INVALIDATES,
  adjustmentIssues,
  firstAdjustmentIssue,
  quantityWithUnit,
  toAdjustInput,
  type AdjustmentValues,
} from "./stockRules";
import { stockProductListSchema, type StockAdjustInput, type StockDirection, type StockProduct } from "./types";

const PICKER_LIMIT = 50;

function productOption(product: StockProduct): PickerOption<number> {
  return product.sku === null ? { value: product.id, label: product.name } : { value: product.id, label: product.name, sublabel: product.sku };
}

function OnHandNote({ product }: { product: StockProduct }) {
  return (
    <p data-testid="adjust-on-hand" className="rounded-md border border-stroke bg-surface-2 px-3 py-2 text-[0.8125rem] text-muted">
      {"Current on hand: "}
      <strong className="font-semibold text-fg tabular-nums">{quantityWithUnit(product.quantity_on_hand, product.base_unit_symbol)}</strong>
      {" · Avg cost "}
      <strong className="font-semibold text-fg tabular-nums">{formatMoney(product.average_cost)}</strong>
    </p>
  );
}

function initialValues(): AdjustmentValues {
  return { product: null, direction: "in", quantity: "", cost: "", date: todayIso(), reason: "" };
}

/** One manual increase or decrease of a product's stock, with the reason kept on the ledger. */
export function StockAdjustmentPage() {
  const [values, setValues] = useState<AdjustmentValues>(initialValues);
  const [productSearch, setProductSearch] = useState("");
  const [showErrors, setShowErrors] = useState(false);
  const products = useCheckedCommandQuery(
    "products_list",
    stockProductListSchema,
    { search: productSearch === "" ? null : productSearch, limit: PICKER_LIMIT },
    { placeholderData: keepPreviousData },
  );
  // A service carries no stock, so it is never offered.
  const goods = useMemo(() => (products.data ?? []).filter((product) => !product.is_service), [products.data]);
  const options = useMemo(() => goods.map(productOption), [goods]);

  const save = useCommandMutation<unknown, { input: StockAdjustInput }>("stock_adjust", {
    invalidates: ADJUST_INVALIDATES,
    successMessage: "Stock adjusted",
    onSuccess: () => {
      // The direction and the date usually repeat for the next entry of a batch, so they stay.
      setValues((current) => ({ ...current, product: null, quantity: "", cost: "", reason: "" }));
      setProductSearch("");
      setShowErrors(false);
    },
  });

  const issues = adjustmentIssues(values);
  const shown = showErrors ? issues : {};
  const set = <K extends keyof AdjustmentValues>(field: K, value: AdjustmentValues[K]) =>
    setValues((current) => ({ ...current, [field]: value }));

  const figureInput = (field: "quantity" | "cost", placeholder: string) => (
    <NumberInput placeholder={placeholder} value={values[field]} onChange={(event) => set(field, event.target.value)} />
  );

  const formRef = useRef<HTMLFormElement>(null);
  const onSave = () => {
    setShowErrors(true);
    if (refuseUnchosenPicker(formRef.current)) return;
    const first = firstAdjustmentIssue(issues);
    if (first !== undefined) {
      toast.error(first);
    } else if (values.product !== null) {
      save.mutate({ input: toAdjustInput(values, values.product) });
    }
  };

  const { product } = values;
  return (
    <div className="mx-auto w-full max-w-[48rem]">
      <PageHeader
        title="Stock Adjustment"
        subtitle="Manually increase or decrease stock (damage, correction, opening top-up). A wrong one can be reversed from the Stock Ledger."
      />
      <Card className="p-5">
        <form
          ref={formRef}
          noValidate
          data-testid="adjust-form"
          className="grid grid-cols-2 gap-x-4 gap-y-4"
          onSubmit={(event) => {
            event.preventDefault();
            onSave();
          }}
        >
          <Field label="Product" required error={shown.product}>
            <div className="flex flex-col gap-2">
              <Picker
                aria-label="Product"
                value={product?.id ?? null}
                options={options}
                selectedOption={product === null ? null : productOption(product)}
                placeholder="Select product…"
                invalid={shown.product !== undefined}
                onSearch={setProductSearch}
                answers={answeredSearch(products, productSearch)}
                searchFailed={failedSearch(products, productSearch)}
                onChange={(id) => set("product", goods.find((candidate) => candidate.id === id) ?? null)}
              />
              {product !== null && !product.is_service && <OnHandNote product={product} />}
            </div>
          </Field>
          <Field label="Direction">
            <Select value={values.direction} onChange={(event) => set("direction", event.target.value as StockDirection)}>
              <option value="in">Increase (in)</option>
              <option value="out">Decrease (out)</option>
            </Select>
          </Field>
          <Field label="Quantity" required error={shown.quantity}>
            {figureInput("quantity", "0")}
          </Field>
          {values.direction === "in" && (
            <Field label="Cost / unit (₹)" error={shown.cost} hint="Leave blank for the current average cost">
              {figureInput("cost", "0.00")}
            </Field>
          )}
          <Field label="Date" required error={shown.date}>
            <TextInput type="date" max={todayIso()} value={values.date} onChange={(event) => set("date", event.target.value)} />
          </Field>
          <Field label="Reason" hint="Kept on the stock ledger" className="col-span-2">
            <TextInput
              maxLength={200}
              placeholder="e.g. Damaged in transit, recount"
              value={values.reason}
              onChange={(event) => set("reason", event.target.value)}
            />
          </Field>
          <div className="col-span-2 mt-1 flex justify-end border-t border-stroke pt-4">
            <Button type="submit" variant="primary" icon={Save} loading={save.isPending}>
              Save Adjustment
            </Button>
          </div>
        </form>
      </Card>
    </div>
  );
}

import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { flushSync } from "react-dom";
import { Controller, useWatch, type FieldErrors, type UseFormRegisterReturn } from "react-hook-form";
import { ArrowLeft, ArrowRight, Plus, Save } from "lucide-react";
import { Button, IconButton } from "../../components/Button";
import { Checkbox, Field, NumberInput, Select, TextArea, TextInput } from "../../components/form";
import type { FormComponentProps } from "../../components/ListPage";
import { Picker, type PickerOption } from "../../components/Picker";
import { refuseUnchosenPicker } from "../../components/pickerGuard";
import { useFormSaveShortcut } from "../../components/ShortcutProvider";
import { Tabs } from "../../components/Tabs";
import { useCommandQuery } from "../../lib/commandQuery";
import { formatMoney, formatQuantity, todayIso } from "../../lib/format";
import { holdKeysUntil } from "../../lib/typeAhead";
import { useIssuesForm, useReportDirty } from "../masters/formIssues";
import { FormGrid } from "../masters/formParts";
import { NewBrandDialog, NewCategoryDialog } from "../masters/quickCreate";
import type { NamedRecord, TaxRate, Unit } from "../masters/types";
import {
  emptyProductValues,
  firstFailingStep,
  PRODUCT_STEPS,
  productIssues,
  toProductInput,
  type ProductFormValues,
  type ProductValues,
  type StockFigures,
} from "./productRules";
import type { ProductInput } from "./types";


const ALL_LISTS = { search: null };
const STOCK_FIELDS = ["reorder_level", "opening_stock", "opening_stock_rate"] as const;

function unitLabel(unit: Unit): string {
  return `${unit.name} (${unit.symbol})`;
}

export type ProductFormProps = FormComponentProps<ProductInput, Partial<ProductFormValues>>;

/** A product in four steps: what it is, what it costs, how it is counted and taxed, and its stock. */
export function ProductForm({ mode, defaultValues, submitting, onCancel, onSubmit, onDirtyChange }: ProductFormProps) {
  const { current_stock: currentStock, ...initial } = defaultValues ?? {};
  // The rules read the rates as last listed: the resolver is made once, the list comes later.
  const taxRatesRef = useRef<readonly TaxRate[] | undefined>(undefined);
  const form = useIssuesForm<ProductValues>(
    (values) => productIssues(values, (id) => taxRatesRef.current?.find((rate) => String(rate.id) === id)?.rate ?? null),
    { ...emptyProductValues(), ...initial },
  );
  const { register, setValue, trigger, control } = form;
  const { errors, isDirty } = form.formState;
  useReportDirty(isDirty, onDirtyChange);
  const [step, setStep] = useState(0);
  const [creating, setCreating] = useState<"category" | "brand" | null>(null);

  const units = useCommandQuery<Unit[]>("units_list", ALL_LISTS);
  const categories = useCommandQuery<NamedRecord[]>("categories_list", ALL_LISTS);
  const brands = useCommandQuery<NamedRecord[]>("brands_list", ALL_LISTS);
  const taxRates = useCommandQuery<TaxRate[]>("tax_rates_list");
  // The unit, category and brand boxes pick from their lists by the letters typed on them: keys
  // typed before the lists have come wait for them, as a slow hand would have. A list that fails to
  // come holds them no longer.
  const listsComing = [units, categories, brands, taxRates].some((list) => list.data === undefined && list.isPending);
  useEffect(() => (listsComing ? holdKeysUntil("lists") : undefined), [listsComing]);
  taxRatesRef.current = taxRates.data;

  // A drop-down drawn before its list arrived shows "— Select —" whatever the form holds, and its
  // first blur would take that for a choice: the held values are put back once each list is in.
  useEffect(() => {
    setValue("base_unit_id", form.getValues("base_unit_id"));
    setValue("secondary_unit_id", form.getValues("secondary_unit_id"));
  }, [units.data, form, setValue]);
  useEffect(() => setValue("category_id", form.getValues("category_id")), [categories.data, form, setValue]);
  useEffect(() => setValue("brand_id", form.getValues("brand_id")), [brands.data, form, setValue]);

  const taxRateOptions = useMemo<Array<PickerOption<string>>>(
    () => [{ value: "", label: "— None —" }, ...(taxRates.data ?? []).map((rate) => ({ value: String(rate.id), label: rate.name }))],
    [taxRates.data],
  );

  const [isService, baseUnitId, secondaryUnitId] = useWatch({ control, name: ["is_service", "base_unit_id", "secondary_unit_id"] });
  const baseUnit = units.data?.find((unit) => String(unit.id) === baseUnitId);
  const secondaryUnit = units.data?.find((unit) => String(unit.id) === secondaryUnitId);

  // A message stays only while it is true: a field that failed is checked again as it changes, and
  // the prices again as the MRP or the tax rate they are held to changes.
  useEffect(() => {
    const subscription = form.watch((_values, { name }) => {
      const affected = name === "mrp" || name === "tax_rate_id" ? [name, "sale_price", "wholesale_price"] as const : name !== undefined ? [name] : [];
      for (const field of affected) {
        if (form.getFieldState(field).error !== undefined) {
          void trigger(field);
        }
      }
    });
    return () => subscription.unsubscribe();
  }, [form, trigger]);

  const last = PRODUCT_STEPS.length - 1;
  const current = PRODUCT_STEPS[step] ?? PRODUCT_STEPS[0];

  const formRef = useRef<HTMLFormElement>(null);
  // Save is on the last step only (the others have Next), but Ctrl+S saves from any step, with
  // the same checks: a failing field opens its step.
  useFormSaveShortcut(formRef, { busy: submitting === true });
  const arrived = useRef(false);
  const next = async () => {
    if (current !== undefined && (await trigger([...current.fields]))) {
      arrived.current = true;
      setStep((index) => Math.min(index + 1, last));
    }
  };

  // Moving on leaves the focus inside the step just hidden, where typing goes nowhere: it goes to
  // the new step's first field instead (to Save when the step has none, as for a service's stock).
  useEffect(() => {
    if (!arrived.current) return;
    arrived.current = false;
    const form = formRef.current;
    const panel = form?.querySelector(`[data-product-step="${step}"]`);
    const first = panel?.querySelector<HTMLElement>("input:not([type=hidden]):not(:disabled), select:not(:disabled), textarea:not(:disabled)");
    (first ?? form?.querySelector<HTMLElement>('button[type="submit"]'))?.focus();
  }, [step]);

  const showFirstFailure = (failed: FieldErrors<ProductValues>) => {
    const index = firstFailingStep(Object.keys(failed));
    if (index !== null) {
      setStep(index);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLFormElement>) => {
    const target = event.target as HTMLElement;
    // An Enter a control kept for itself (a picker choosing from its list) moves nothing on.
    if (event.key !== "Enter" || event.defaultPrevented || step === last || target.tagName === "TEXTAREA" || target.tagName === "BUTTON") {
      return;
    }
    event.preventDefault();
    void next();
  };

  // A record made in a quick dialog is chosen once its option is on the page, not before: a
  // drop-down cannot take a value it does not list yet.
  const [created, setCreated] = useState<{ field: "category_id" | "brand_id"; id: number } | null>(null);
  useEffect(() => {
    const list = created?.field === "brand_id" ? brands.data : categories.data;
    if (created !== null && list?.some((record) => record.id === created.id) === true) {
      setValue(created.field, String(created.id), { shouldDirty: true, shouldValidate: true });
      setCreated(null);
    }
  }, [created, categories.data, brands.data, setValue]);

  const pickCreated = (field: "category_id" | "brand_id") => (record: NamedRecord) => setCreated({ field, id: record.id });

  const general = (
    <FormGrid>
      <Field label="Name" required error={errors.name?.message} className="col-span-2">
        <TextInput {...register("name")} autoFocus placeholder="Product name" />
      </Field>
      <Field label="SKU / Code" error={errors.sku?.message}>
        <TextInput {...register("sku")} placeholder="Optional" />
      </Field>
      <Field label="Barcode" error={errors.barcode?.message}>
        {/* A code scanned here is this item's own, even over a bill being scanned. */}
        <TextInput {...register("barcode")} placeholder="Optional" data-takes-codes="" />
      </Field>
      <NamedChoice
        label="Category"
        registration={register("category_id")}
        records={categories.data}
        addTitle="New category"
        onAdd={() => setCreating("category")}
      />
      <NamedChoice label="Brand" registration={register("brand_id")} records={brands.data} addTitle="New brand" onAdd={() => setCreating("brand")} />
      <Field label="Rack / Location" error={errors.rack?.message}>
        <TextInput {...register("rack")} placeholder="e.g. A-3" />
      </Field>
      <Field label="HSN / SAC" error={errors.hsn_code?.message} hint="4, 6 or 8 digits">
        <TextInput {...register("hsn_code")} inputMode="numeric" maxLength={8} placeholder="GST code" />
      </Field>
      <div className="col-span-2 flex gap-6">
        <Checkbox
          {...register("is_service", {
            onChange: (event: { target: { checked: boolean } }) => {
              if (event.target.checked) {
                for (const field of STOCK_FIELDS) {
                  setValue(field, "");
                }
                void trigger([...STOCK_FIELDS]);
              }
            },
          })}
          label="Service (no stock)"
        />
        <Checkbox {...register("is_active")} label="Active" />
      </div>
      <Field label="Notes" error={errors.notes?.message} className="col-span-2">
        <TextArea {...register("notes")} rows={2} placeholder="Optional" />
      </Field>
    </FormGrid>
  );

  const money = (name: "mrp" | "purchase_price" | "sale_price" | "wholesale_price", label: string, hint: string) => (
    <Field label={label} error={errors[name]?.message} hint={hint}>
      <NumberInput {...register(name)} placeholder="0.00" />
    </Field>
  );

  const pricing = (
    <FormGrid>
      {money("mrp", "MRP (₹)", "Printed maximum retail price, incl. GST")}
      {money("purchase_price", "Purchase price (₹)", "Default cost per base unit")}
      {money("sale_price", "Sale price (₹)", "Before GST")}
      {money("wholesale_price", "Wholesale price (₹)", "Before GST")}
    </FormGrid>
  );

  const unitsAndTax = (
    <FormGrid>
      <Field label="Base unit" required error={errors.base_unit_id?.message} hint="Stock is tracked in this unit">
        <Select {...register("base_unit_id")}>
          <option value="">— Select —</option>
          {(units.data ?? []).map((unit) => (
            <option key={unit.id} value={String(unit.id)}>
              {unitLabel(unit)}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="Tax rate" error={errors.tax_rate_id?.message}>
        {/* A searchable list: "GST 18" typed into it finds GST 18%, where a drop-down's own
            type-ahead took the first "G" and opened on the space. */}
        <Controller
          control={control}
          name="tax_rate_id"
          render={({ field }) => (
            <Picker<string>
              aria-label="Tax rate"
              value={field.value}
              options={taxRateOptions}
              placeholder="— None —"
              invalid={errors.tax_rate_id !== undefined}
              onChange={(value) => field.onChange(value)}
            />
          )}
        />
      </Field>
      <Field label="Secondary unit" error={errors.secondary_unit_id?.message} hint="Optional alternate (e.g. Box)">
        <Select
          {...register("secondary_unit_id", {
            onChange: (event: { target: { value: string } }) => {
              if (event.target.value === "") {
                setValue("conversion_factor", "");
                void trigger("conversion_factor");
              }
            },
          })}
        >
          <option value="">— None —</option>
          {(units.data ?? []).map((unit) => (
            <option key={unit.id} value={String(unit.id)} disabled={String(unit.id) === baseUnitId}>
              {unitLabel(unit)}
            </option>
          ))}
        </Select>
      </Field>
      <Field
        label="Conversion factor"
        required={secondaryUnitId !== ""}
        error={errors.conversion_factor?.message}
        hint={
          baseUnit !== undefined && secondaryUnit !== undefined
            ? `How many ${baseUnit.symbol} make 1 ${secondaryUnit.symbol}`
            : "Pick a secondary unit first"
        }
      >
        <NumberInput {...register("conversion_factor")} disabled={secondaryUnitId === ""} placeholder="e.g. 12" />
      </Field>
    </FormGrid>
  );

  const stock = isService ? (
    <p className="rounded-md border border-stroke bg-surface-2 px-4 py-3 text-muted">
      Services do not carry stock, so there is no reorder level or opening stock to set. Untick<strong className="text-fg"> Service</strong> on
      the General step if this is a physical item.
    </p>
  ) : (
    <FormGrid>
      <Field label="Reorder level" error={errors.reorder_level?.message} hint="Low-stock alert threshold">
        <NumberInput {...register("reorder_level")} placeholder="0" />
      </Field>
      {mode === "create" ? (
        <>
          <Field label="Opening stock" error={errors.opening_stock?.message} hint="Starting quantity (optional)">
            <NumberInput {...register("opening_stock")} placeholder="0" />
          </Field>
          <Field label="Opening rate (₹)" error={errors.opening_stock_rate?.message} hint="Cost per unit; defaults to purchase price">
            <NumberInput {...register("opening_stock_rate")} />
          </Field>
          <Field label="As on date" error={errors.opening_stock_date?.message}>
            <TextInput {...register("opening_stock_date")} type="date" max={todayIso()} />
          </Field>
        </>
      ) : (
        <CurrentStock figures={currentStock} />
      )}
    </FormGrid>
  );

  const content = [general, pricing, unitsAndTax, stock].map((body, index) => (
    <div key={index} data-product-step={index}>
      {body}
    </div>
  ));

  return (
    <>
      <form
        ref={formRef}
        noValidate
        onKeyDown={onKeyDown}
        onSubmit={(event) => {
          // A picker's step may be hidden: it is shown first, so the focus can land in it.
          const reveal = (input: HTMLElement) => {
            const holder = input.closest<HTMLElement>("[data-product-step]");
            if (holder !== null) flushSync(() => setStep(Number(holder.dataset["productStep"])));
          };
          if (refuseUnchosenPicker(formRef.current, reveal)) {
            event.preventDefault();
            return;
          }
          void form.handleSubmit((values) => onSubmit(toProductInput(values, mode)), showFirstFailure)(event);
        }}
      >
        <Tabs
          label="Product steps"
          value={current?.id ?? "general"}
          onChange={(id) => setStep(Math.max(0, PRODUCT_STEPS.findIndex((candidate) => candidate.id === id)))}
          tabs={PRODUCT_STEPS.map((candidate, index) => ({ id: candidate.id, label: candidate.label, content: content[index] }))}
        />
        <div data-action-bar="" className="mt-6 flex items-center gap-2 border-t border-stroke pt-4">
          <p className="mr-auto text-[0.8125rem] text-muted" data-testid="product-step">
            Step {step + 1} of {PRODUCT_STEPS.length} · <span className="font-semibold text-fg">{current?.label}</span>
          </p>
          <Button variant="standard" onClick={onCancel}>
            Cancel
          </Button>
          {step > 0 && (
            <Button variant="standard" icon={ArrowLeft} onClick={() => setStep(step - 1)}>
              Back
            </Button>
          )}
          {/* Keyed apart: were the one button element reused, the click that moves onto the last
              step could still be under way when it turns into the submit button, and save at once. */}
          {step < last ? (
            <Button key="next" variant="accent" icon={ArrowRight} onClick={() => void next()} className="min-w-[6.5rem]">
              Next
            </Button>
          ) : (
            <Button key="save" type="submit" variant="accent" icon={Save} loading={submitting} className="min-w-[6.5rem]">
              Save
            </Button>
          )}
        </div>
      </form>
      {/* Outside the form: a dialog's own Enter and submit must not reach this one through React's tree. */}
      <NewCategoryDialog open={creating === "category"} onClose={() => setCreating(null)} onCreated={pickCreated("category_id")} />
      <NewBrandDialog open={creating === "brand"} onClose={() => setCreating(null)} onCreated={pickCreated("brand_id")} />
    </>
  );
}

/** A drop-down of a named master with a square button beside it that adds one on the spot. */
function NamedChoice({
  label,
  registration,
  records,
  addTitle,
  onAdd,
}: {
  label: string;
  registration: UseFormRegisterReturn;
  records: readonly NamedRecord[] | undefined;
  addTitle: string;
  onAdd: () => void;
}) {
  return (
    <Field label={label}>
      <div className="flex gap-2">
        <Select {...registration} className="flex-1">
          <option value="">— None —</option>
          {(records ?? []).map((record) => (
            <option key={record.id} value={String(record.id)}>
              {record.name}
            </option>
          ))}
        </Select>
        <IconButton icon={Plus} title={addTitle} variant="standard" onClick={onAdd} />
      </div>
    </Field>
  );
}

function CurrentStock({ figures }: { figures: StockFigures | undefined }) {
  const stock = figures ?? { quantity_on_hand: 0, average_cost: 0, stock_value: 0 };
  return (
    <Field label="Current stock" className="col-span-2" hint="Stock changes through purchases, sales, and adjustments.">
      <div className="flex h-(--fv-control-h) items-center rounded-[0.3125rem] border border-stroke bg-surface-2 px-2.5 tabular-nums">
        On hand: {formatQuantity(stock.quantity_on_hand)} · Avg cost: {formatMoney(stock.average_cost)} · Value: {formatMoney(stock.stock_value)}
      </div>
    </Field>
  );
}

import type { ReactNode } from "react";
import { Search } from "lucide-react";
import { cx } from "../lib/cx";
import { KeyCap } from "./display";
import { TextInput } from "./form";
import { Tooltip } from "./Tooltip";

export type SearchFieldProps = {
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  /** The field's name for assistive technology, where no visible label names it. */
  label?: string;
  /** The field the global Ctrl+F focuses; with `hint`, a tooltip says so. */
  pageSearch?: boolean;
  hint?: boolean;
  /** The wrapper's size; a fixed width in a page header by default. */
  className?: string;
};

/** A list's search box with its magnifier. */
export function SearchField({ value, onChange, placeholder, label, pageSearch = false, hint = false, className = "w-[16rem]" }: SearchFieldProps) {
  const box = (
    <TextInput
      type="search"
      aria-label={label}
      {...(pageSearch ? { "data-page-search": "" } : {})}
      placeholder={placeholder}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      className="pl-8"
    />
  );
  return (
    <div className={cx("relative", className)}>
      <Search size={15} aria-hidden={true} className="pointer-events-none absolute left-2.5 top-1/2 -translate-y-1/2 text-muted" />
      {pageSearch && hint ? (
        <Tooltip content="Search this list" shortcut="Ctrl+F">
          {box}
        </Tooltip>
      ) : (
        box
      )}
    </div>
  );
}

/** A page's main action with the key that also runs it, shown in the comfortable density. */
export function WithShortcut({ keys, children }: { keys: string; children: ReactNode }) {
  return (
    <span className="inline-flex items-center gap-2">
      {children}
      <KeyCap className="comfortable-only">{keys}</KeyCap>
    </span>
  );
}

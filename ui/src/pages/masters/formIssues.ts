import { useEffect, useState } from "react";
import { zodResolver } from "@hookform/resolvers/zod";
import { useForm, type DefaultValues, type FieldValues } from "react-hook-form";
import { z } from "../../lib/zod";

/**
 * The forms of the masters, the products and the settings state their rules as one plain function
 * from the typed values to a message per failing field. The function is what the tests read; the
 * schema only hands its messages to the form.
 */

export type FieldIssues<V> = Partial<Record<Extract<keyof V, string>, string>>;

type Message = string | null | undefined;

/** The first message that is there, so a field shows one problem at a time in the order checked. */
export function firstIssue(...messages: Message[]): string | undefined {
  for (const message of messages) {
    if (typeof message === "string" && message !== "") {
      return message;
    }
  }
  return undefined;
}

/** The field's message when the trimmed text is empty. */
export function requiredText(value: string, message: string): string | null {
  return value.trim() === "" ? message : null;
}

/** "Too long" past n characters of the trimmed text. */
export function tooLong(value: string, n: number): string | null {
  return [...value.trim()].length > n ? "Too long" : null;
}

/** Drops the fields that passed, so the result holds only messages. */
export function onlyIssues<V>(issues: Partial<Record<Extract<keyof V, string>, string | undefined>>): FieldIssues<V> {
  const kept: Record<string, string> = {};
  for (const [field, message] of Object.entries(issues)) {
    if (typeof message === "string") {
      kept[field] = message;
    }
  }
  return kept as FieldIssues<V>;
}

/**
 * A form schema whose errors are exactly the messages of `issues`, each on its field. The values
 * come from the form's own controls, so their shape needs no checking here; what comes from the
 * core is checked where it arrives.
 */
export function issuesSchema<V extends object>(issues: (values: V) => FieldIssues<V>) {
  return z
    .custom<V>((value) => typeof value === "object" && value !== null)
    .superRefine((values, context) => {
      for (const [path, message] of Object.entries(issues(values))) {
        if (typeof message === "string") {
          context.addIssue({ code: "custom", path: [path], message });
        }
      }
    });
}

/** A form whose rules are `issues`, checked on submit and on each change after a failed one. */
export function useIssuesForm<V extends FieldValues>(issues: (values: V) => FieldIssues<V>, defaultValues: DefaultValues<V>) {
  const [resolver] = useState(() => zodResolver(issuesSchema<V>(issues)));
  return useForm<V>({ resolver, defaultValues });
}

/** Tells the page whether the form holds changes, whenever that turns. */
export function useReportDirty(dirty: boolean, report: ((dirty: boolean) => void) | undefined): void {
  useEffect(() => {
    report?.(dirty);
  }, [dirty, report]);
}

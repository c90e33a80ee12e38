import { z } from "./zod";

/**
 * An optional text field for a form schema whose error is the message of one of the checks in
 * checks.ts, so a form shows exactly the sentence the check gives.
 */
export function checkedText(check: (value: string) => string | null) {
  return z
    .string()
    .optional()
    .superRefine((value, context) => {
      const message = check(value ?? "");
      if (message !== null) {
        context.addIssue({ code: "custom", message });
      }
    });
}

import { gstinStateCode } from "./gstin";
import { stateName } from "./states";

/** The three values of a GST identity as a form holds them; the state code is "" while none is chosen. */
export type GstIdentityValues = { gstin: string; state_code: string; state: string };

export type GstinStateOptions = { stateRequired?: boolean };

/**
 * The message for the state field of a GST identity, or null: a GSTIN belongs to one state, and
 * a form that needs a state says so. Run inside a form schema, next to `checkGstin` on the GSTIN.
 */
export function checkGstinState(values: GstIdentityValues, options: GstinStateOptions = {}): string | null {
  const fromGstin = gstinStateCode(values.gstin);
  const chosen = values.state_code;
  if (fromGstin !== null && chosen !== "" && fromGstin !== chosen) {
    return `The GSTIN is registered in ${stateName(fromGstin) ?? fromGstin} (${fromGstin})`;
  }
  if (options.stateRequired === true && chosen === "") {
    return "Select your state";
  }
  return null;
}

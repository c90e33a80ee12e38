import { toast as sonner, type ExternalToast } from "sonner";
import { keepAmountsWhole } from "./format";

// Every page raises its notices through this one import, so the toast library is named once, and
// what every notice needs is done here once: a money figure in it (the core's limits, a refusal
// naming an amount) never breaks across two lines.

type Message = Parameters<typeof sonner>[0];

function whole<M>(message: M): M {
  return (typeof message === "string" ? keepAmountsWhole(message) : message) as M;
}

function wholeData(data: ExternalToast | undefined): ExternalToast | undefined {
  return data !== undefined && typeof data.description === "string" ? { ...data, description: keepAmountsWhole(data.description) } : data;
}

const coming = new Set<() => void>();

/**
 * Called just before each toast is raised, while the library has not drawn it yet (it draws on a
 * later tick): the placement is chosen then, so a toast appears where it stays.
 */
export function onToastComing(listener: () => void): () => void {
  coming.add(listener);
  return () => {
    coming.delete(listener);
  };
}

function wrap<R>(show: (message: Message, data?: ExternalToast) => R): (message: Message, data?: ExternalToast) => R {
  return (message, data) => {
    for (const listener of coming) {
      listener();
    }
    return show(whole(message), wholeData(data));
  };
}

export const toast: typeof sonner = Object.assign(wrap(sonner), {
  ...sonner,
  success: wrap(sonner.success),
  error: wrap(sonner.error),
  info: wrap(sonner.info),
  warning: wrap(sonner.warning),
  message: wrap(sonner.message),
  loading: wrap(sonner.loading),
});

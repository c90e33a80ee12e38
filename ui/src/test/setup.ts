import { afterEach, beforeEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";
import { installTypeAhead } from "../lib/typeAhead";

// A loaded two-core CI machine can take well over a second to settle a page; waiting longer
// changes no verdict, it only stops slow runs from failing on time alone.
configure({ asyncUtilTimeout: 5000 });

// The window puts the keyboard's one ordered path in front of every page before it draws, so the
// pages meet their keys here as they do there. Files that run without a DOM have no keyboard.
let removeTypeAhead: () => void = () => undefined;
beforeEach(() => {
  if (typeof window !== "undefined") removeTypeAhead = installTypeAhead();
});

// Vitest's globals are off, so Testing Library cannot register its own unmount between tests. The
// pages go first, so what they held on the keyboard's path is let go before it is taken away.
afterEach(() => {
  cleanup();
  removeTypeAhead();
  removeTypeAhead = () => undefined;
});

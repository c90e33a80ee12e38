import { afterEach } from "vitest";
import { cleanup } from "@testing-library/react";

// Vitest's globals are off, so Testing Library cannot register its own unmount between tests.
afterEach(() => {
  cleanup();
});

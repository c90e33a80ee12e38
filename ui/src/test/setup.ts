import { afterEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";

// A loaded two-core CI machine can take well over a second to settle a page; waiting longer
// changes no verdict, it only stops slow runs from failing on time alone.
configure({ asyncUtilTimeout: 5000 });

// Vitest's globals are off, so Testing Library cannot register its own unmount between tests.
afterEach(() => {
  cleanup();
});

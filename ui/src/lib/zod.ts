import { z } from "zod";

// The window's policy (script-src 'self') forbids compiling code at run time. Without this, zod
// probes with `new Function` on its first object parse, and WebKit reports that probe as a policy
// violation even though zod catches it. Import `z` from here so the setting is in place first.
z.config({ jitless: true });

export { z };

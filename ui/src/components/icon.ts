import type { ComponentType } from "react";

/** An icon component as lucide-react makes them; controls size and colour it themselves. */
export type IconType = ComponentType<{ size?: number | string; className?: string; strokeWidth?: number; "aria-hidden"?: boolean }>;

import type { ReactNode } from "react";
import { Layers, Palette, Rows3, Type } from "lucide-react";
import { Card } from "../../components/display";
import type { IconType } from "../../components/icon";
import { SegmentedControl } from "../../components/SegmentedControl";
import { ToggleSwitch } from "../../components/ToggleSwitch";
import { useAppearance, type Density, type TextScale, type Theme } from "../../lib/appearance";

function PreferenceRow({ icon: Icon, title, description, children }: { icon: IconType; title: string; description: string; children: ReactNode }) {
  return (
    <div className="flex items-center gap-4 border-t border-stroke px-5 py-3.5 first:border-t-0">
      <span className="inline-flex size-9 shrink-0 items-center justify-center rounded-md bg-accent-soft text-accent-text">
        <Icon size={18} aria-hidden={true} />
      </span>
      <div className="min-w-0 flex-1">
        <div className="font-semibold">{title}</div>
        <div className="text-[0.8125rem] text-muted">{description}</div>
      </div>
      <div className="shrink-0">{children}</div>
    </div>
  );
}

const THEMES: ReadonlyArray<{ value: Theme; label: string }> = [
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
  { value: "system", label: "System" },
];

const DENSITIES: ReadonlyArray<{ value: Density; label: string }> = [
  { value: "comfortable", label: "Comfortable" },
  { value: "compact", label: "Compact" },
];

const TEXT_SCALES: ReadonlyArray<{ value: TextScale; label: string }> = [
  { value: "normal", label: "Normal" },
  { value: "large", label: "Large" },
];

/** How the app looks on this computer; kept in this machine's local storage only. */
export function AppearanceCard() {
  const appearance = useAppearance();
  const denied = appearance.material.supported === false;
  return (
    <Card data-testid="appearance-card">
      <div className="px-5 pt-4 pb-3">
        <h2 className="text-[1.0625rem] font-bold">Appearance</h2>
        <p className="text-[0.8125rem] text-muted">How the app looks on this computer. Saved for this machine only.</p>
      </div>
      <div className="border-t border-stroke">
        <PreferenceRow icon={Palette} title="Colour mode" description="Light is the default.">
          <SegmentedControl label="Colour mode" value={appearance.theme} onChange={appearance.setTheme} options={THEMES} />
        </PreferenceRow>
        <PreferenceRow icon={Rows3} title="Density" description="Comfortable is easier to read and to tap; Compact fits more rows.">
          <SegmentedControl label="Density" value={appearance.density} onChange={appearance.setDensity} options={DENSITIES} />
        </PreferenceRow>
        <PreferenceRow icon={Type} title="Text size" description="Large scales the whole app by 15%.">
          <SegmentedControl label="Text size" value={appearance.textScale} onChange={appearance.setTextScale} options={TEXT_SCALES} />
        </PreferenceRow>
        <PreferenceRow
          icon={Layers}
          title="Use the desktop background material"
          description={
            denied
              ? "Not supported on Linux: the window keeps its solid background."
              : "Tints the window with your desktop's colours."
          }
        >
          <ToggleSwitch checked={appearance.mica && !denied} disabled={denied} onChange={appearance.setMica} />
        </PreferenceRow>
      </div>
    </Card>
  );
}

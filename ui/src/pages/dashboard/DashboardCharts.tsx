// The dashboard's two charts. The chart library is imported here and nowhere else, so it travels
// in the dashboard's own script file.
import { useId } from "react";
import { Area, AreaChart, Bar, BarChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";
import { useAppearance } from "../../lib/appearance";
import { compactRupees, groupedRupees, type BarPoint, type TrendPoint } from "./dashboardData";

const CHART_HEIGHT = 220;

type ChartColours = { primary: string; border: string; muted: string; surface: string; foreground: string };

/**
 * The theme's colours as they stand now. Read on every draw: the theme switch changes the
 * variables on the root element, and the charts draw again with it.
 */
function chartColours(): ChartColours {
  const style = window.getComputedStyle(document.documentElement);
  const read = (name: string, fallback: string) => style.getPropertyValue(name).trim() || fallback;
  return {
    primary: read("--fv-accent", "rgb(179 18 43)"),
    border: read("--fv-stroke", "rgb(227 221 214)"),
    muted: read("--fv-muted", "rgb(105 96 90)"),
    surface: read("--fv-surface", "rgb(255 255 255)"),
    foreground: read("--fv-fg", "rgb(31 26 23)"),
  };
}

function useChartColours(): ChartColours {
  // The resolved theme is read so that a theme change draws the charts again.
  useAppearance();
  return chartColours();
}

const tipFormatter = (value: unknown): [string, string] => [groupedRupees(Number(value)), "Sales"];

function tipStyles(colours: ChartColours) {
  return {
    contentStyle: {
      background: colours.surface,
      border: `1px solid ${colours.border}`,
      borderRadius: 6,
      color: colours.foreground,
      fontSize: 12,
    },
    labelStyle: { color: colours.muted },
    itemStyle: { color: colours.foreground },
  };
}

/** Fourteen days of sales as a smooth line over a fading area. */
export function SalesTrendChart({ points }: { points: readonly TrendPoint[] }) {
  const colours = useChartColours();
  const gradient = `trend-fill-${useId().replace(/[^\w-]/g, "")}`;
  return (
    <div data-chart="sales-trend" data-points={points.length}>
      <ResponsiveContainer width="100%" height={CHART_HEIGHT}>
        <AreaChart data={[...points]} margin={{ top: 8, right: 12, bottom: 0, left: 4 }}>
          <defs>
            <linearGradient id={gradient} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor={colours.primary} stopOpacity={0.22} />
              <stop offset="100%" stopColor={colours.primary} stopOpacity={0} />
            </linearGradient>
          </defs>
          <CartesianGrid strokeDasharray="3 3" vertical={false} stroke={colours.border} />
          <XAxis
            dataKey="label"
            interval="preserveStartEnd"
            tick={{ fontSize: 12, fill: colours.muted }}
            stroke={colours.border}
            tickLine={false}
          />
          <YAxis tickFormatter={compactRupees} tick={{ fontSize: 12, fill: colours.muted }} stroke={colours.border} tickLine={false} width={64} />
          <Tooltip formatter={tipFormatter} cursor={{ stroke: colours.border }} {...tipStyles(colours)} />
          <Area
            type="monotone"
            dataKey="value"
            name="Sales"
            stroke={colours.primary}
            strokeWidth={2}
            fill={`url(#${gradient})`}
            dot={false}
            activeDot={{ r: 4, fill: colours.primary, stroke: colours.surface }}
            isAnimationActive={false}
          />
        </AreaChart>
      </ResponsiveContainer>
    </div>
  );
}

/** The month's best sellers as horizontal bars, largest first as the core ranked them. */
export function TopProductsChart({ bars }: { bars: readonly BarPoint[] }) {
  const colours = useChartColours();
  return (
    <div data-chart="top-products" data-bars={bars.length}>
      <ResponsiveContainer width="100%" height={CHART_HEIGHT}>
        <BarChart data={[...bars]} layout="vertical" margin={{ top: 8, right: 16, bottom: 0, left: 4 }}>
          <CartesianGrid strokeDasharray="3 3" horizontal={false} stroke={colours.border} />
          <XAxis type="number" tickFormatter={compactRupees} tick={{ fontSize: 12, fill: colours.muted }} stroke={colours.border} tickLine={false} />
          <YAxis
            type="category"
            dataKey="name"
            width={110}
            tick={{ fontSize: 12, fill: colours.foreground }}
            stroke={colours.border}
            tickLine={false}
          />
          <Tooltip formatter={tipFormatter} cursor={{ fill: colours.border, fillOpacity: 0.35 }} {...tipStyles(colours)} />
          <Bar dataKey="value" name="Sales" fill={colours.primary} barSize={16} radius={[0, 4, 4, 0]} isAnimationActive={false} />
        </BarChart>
      </ResponsiveContainer>
    </div>
  );
}

import { cx } from "../lib/cx";

export type SpinnerProps = {
  size?: number;
  label?: string;
  className?: string;
};

/** An indeterminate progress ring. */
export function Spinner({ size = 20, label = "Loading", className }: SpinnerProps) {
  const stroke = Math.max(2, Math.round(size / 9));
  const radius = (size - stroke) / 2;
  const circumference = 2 * Math.PI * radius;
  return (
    <span role="progressbar" aria-label={label} aria-busy="true" className={cx("inline-flex shrink-0", className)}>
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} className="fv-spin" aria-hidden="true">
        <circle cx={size / 2} cy={size / 2} r={radius} fill="none" stroke="currentColor" strokeOpacity={0.18} strokeWidth={stroke} />
        <circle
          cx={size / 2}
          cy={size / 2}
          r={radius}
          fill="none"
          stroke="var(--fv-accent)"
          strokeWidth={stroke}
          strokeLinecap="round"
          strokeDasharray={`${circumference * 0.3} ${circumference}`}
        />
      </svg>
    </span>
  );
}

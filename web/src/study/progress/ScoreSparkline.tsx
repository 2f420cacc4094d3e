const WIDTH = 260;
const HEIGHT = 60;

/** Points of the trend: oldest at the left, the lowest mid on y 54 and the highest on y 6. */
export function sparklinePoints(points: ReadonlyArray<{ mid: number }>): Array<{ x: number; y: number }> {
  const mids = points.map((point) => point.mid);
  const min = Math.min(...mids);
  const range = Math.max(...mids) - min || 1;
  return mids.map((mid, i) => ({ x: 6 + (i / (points.length - 1)) * 248, y: 54 - ((mid - min) / range) * 48 }));
}

export function sparklinePath(points: ReadonlyArray<{ x: number; y: number }>): string {
  return points.map((point, i) => `${i === 0 ? "M" : "L"}${point.x.toFixed(1)},${point.y.toFixed(1)}`).join(" ");
}

export function ScoreSparkline({ points }: { points: ReadonlyArray<{ mid: number }> }) {
  if (points.length < 2) return null;
  const placed = sparklinePoints(points);
  return (
    <svg data-testid="score-sparkline" viewBox={`0 0 ${WIDTH} ${HEIGHT}`} width={WIDTH} height={HEIGHT} aria-hidden>
      <path d={sparklinePath(placed)} fill="none" stroke="var(--color-primary)" strokeWidth={2} />
      {placed.map((point, i) => (
        <circle key={i} cx={point.x} cy={point.y} r={2.5} fill="var(--color-primary)" />
      ))}
    </svg>
  );
}

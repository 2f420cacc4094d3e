export function ThinkingDots({ label }: { label: string }) {
  return (
    <span className="vu-thinking" role="status" data-testid="thinking">
      <span className="vu-thinking-dots" aria-hidden="true">
        <span />
        <span />
        <span />
      </span>
      <span className="vu-thinking-label">{label}</span>
    </span>
  );
}

import { Fragment } from "react";
import { useGuideText } from "./guide-text";
import { profileLines, type GuideView } from "./guide-view";

export function GuideProfile({ guide }: { guide: GuideView }) {
  const text = useGuideText();
  return (
    <details className="vu-guide-profile" data-testid="guide-profile" data-id={guide.id}>
      <summary data-testid="guide-profile-toggle">{text("profile")}</summary>
      <dl>
        {profileLines(guide).map((line, index) => (
          <Fragment key={index}>
            <dt>{line.label}</dt>
            <dd>{line.value}</dd>
          </Fragment>
        ))}
      </dl>
    </details>
  );
}

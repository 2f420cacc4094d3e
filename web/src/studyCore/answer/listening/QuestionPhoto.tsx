import { useEffect, useState } from "react";
import { markText, translate } from "@/i18n/translate";
import { readStoredPicture as readThroughShell, type ReadStoredPicture } from "@/shell/files/storedPictures";

const UNREADABLE = markText("写真を読み込めませんでした。");

/** The photo of a part 1 question: by address directly, or a stored picture read through the shell. */
export function QuestionPhoto({
  imageUrl,
  imagePath,
  readStoredPicture = readThroughShell,
  testId,
}: {
  imageUrl?: string | null;
  imagePath?: string | null;
  readStoredPicture?: ReadStoredPicture;
  testId: string;
}) {
  const [stored, setStored] = useState<{ path: string; url: string | null; failed: boolean } | null>(null);

  useEffect(() => {
    if (imageUrl || !imagePath) return;
    let current = true;
    readStoredPicture(imagePath).then(
      (url) => current && setStored({ path: imagePath, url, failed: false }),
      () => current && setStored({ path: imagePath, url: null, failed: true }),
    );
    return () => {
      current = false;
    };
  }, [imageUrl, imagePath, readStoredPicture]);

  const url = imageUrl || (stored?.path === imagePath ? stored?.url : null);
  if (url) {
    return <img data-testid={testId} src={url} alt={translate("写真")} className="w-full max-w-[420px] rounded-md" />;
  }
  if (stored?.path === imagePath && stored?.failed) {
    return (
      <p data-testid={testId} className="text-sm text-destructive">
        {translate(UNREADABLE)}
      </p>
    );
  }
  return <div data-testid={testId} className="h-[160px] w-full max-w-[420px] rounded-md bg-muted" aria-busy="true" />;
}

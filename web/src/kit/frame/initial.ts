/** First character of the trimmed text, a whole code point so an emoji stays whole. */
export function initialOf(text: string, fallback: string): string {
  const [first] = text.trim();
  return first ?? fallback;
}

/**
 * A stable id for a stored record that has none, so a legacy line keeps one identity
 * for sync and backups across reads: djb2 over `ts|context|type|payload-json`.
 */
export function legacyEventId(record: Record<string, unknown>): string {
  const payload = record.payload ?? {};
  const text = `${record.ts}|${record.context}|${record.type}|${JSON.stringify(payload)}`;
  let hash = 5381;
  for (let i = 0; i < text.length; i += 1) {
    hash = (hash * 33 + text.charCodeAt(i)) >>> 0;
  }
  return `legacy_${hash.toString(36)}`;
}

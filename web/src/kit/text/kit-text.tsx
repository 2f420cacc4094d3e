import { createContext, useContext, type ReactNode } from "react";
import { fillPlaceholders, type PlaceholderValues } from "./placeholders";
import { shortcutText, type Platform } from "./platform";

/** locale → namespace → key → text */
export type KitOverrides = Record<string, Record<string, Record<string, string>>>;
export type KitTable = Record<string, string>;
export type KitTextFunction = (key: string, values?: PlaceholderValues) => string;

type KitTextContext = { locale: string; platform: Platform; overrides: KitOverrides };

const KitTextContextValue = createContext<KitTextContext>({ locale: "ja", platform: "mac", overrides: {} });

export function KitTextProvider({
  locale = "ja",
  platform = "mac",
  overrides = {},
  children,
}: Partial<KitTextContext> & { children?: ReactNode }) {
  return (
    <KitTextContextValue.Provider value={{ locale, platform, overrides }}>{children}</KitTextContextValue.Provider>
  );
}

type NamespaceTables = { ja: KitTable; en: KitTable } & Partial<Record<string, KitTable>>;

/**
 * The text of a kit key: the application's override for the locale, else the kit's own table of
 * the locale, its English, its Japanese, else the key itself.
 */
function kitText(
  context: KitTextContext,
  namespace: string,
  tables: NamespaceTables,
  key: string,
  values?: PlaceholderValues,
): string {
  const text =
    context.overrides[context.locale]?.[namespace]?.[key] ??
    tables[context.locale]?.[key] ??
    tables.en[key] ??
    tables.ja[key] ??
    key;
  return shortcutText(fillPlaceholders(text, values), context.platform);
}

/** Declares a namespace of kit texts and returns the hook through which its components read them. */
export function KitTexts(namespace: string, ja: KitTable, en: KitTable): () => KitTextFunction {
  const tables: NamespaceTables = { ja, en };
  return function useKitText() {
    const context = useContext(KitTextContextValue);
    return (key, values) => kitText(context, namespace, tables, key, values);
  };
}

import { useEffect, useState } from "react";
import { currentLocale, type Locale } from "@/i18n/locale";

/**
 * A built-in table for a screen that works on it synchronously: null until its first read has
 * finished, then the table in the current language.
 */
export function useContent<T>(read: (locale: Locale) => Promise<T>): T | null {
  const locale = currentLocale();
  const [loaded, setLoaded] = useState<{ read: typeof read; locale: Locale; table: T } | null>(null);
  useEffect(() => {
    let shown = true;
    read(locale).then(
      (table) => shown && setLoaded({ read, locale, table }),
      (failure: unknown) => console.error("同梱の教材を読み込めませんでした", failure),
    );
    return () => {
      shown = false;
    };
  }, [read, locale]);
  return loaded && loaded.read === read && loaded.locale === locale ? loaded.table : null;
}

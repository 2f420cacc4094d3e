export { supportedLocales, isLocale, localeTag, localeNames, setLocale, currentLocale, type Locale } from "./locale";
export { translate, markText } from "./translate";
export { fillPlaceholders, type PlaceholderValues } from "./placeholders";
export { formatNumber, formatDate, formatDateTime } from "./format";
export { localizeRecord } from "./localize-record";
export { kitTextOverrides, localizedKitOverrides } from "./kit-overrides";

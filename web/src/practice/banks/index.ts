export { checkedListening, listeningFromItem, readingFromItem } from "./bankItems";
export { bankPath, createBankStore, emptyBank, readBank, type BankStore, type ContentBank } from "./bankStore";
export {
  BANK_PARTS,
  bankCounts,
  bankLanguageDiffers,
  createBankSync,
  pruneBanks,
  storedListening,
  syncBanks,
  type BankContext,
  type PartSync,
} from "./bankSync";
export {
  dailyCachePath,
  dailyItems,
  dailyTestId,
  gradedOn,
  japanDate,
  loadDailySet,
  type DailyItem,
  type DailyParts,
  type DailySet,
} from "./dailySet";
export {
  BankAccessError,
  SignInRequiredError,
  createBankPageFetcher,
  createDailyFetcher,
  type FetchBankPage,
  type FetchDailySet,
  type ServiceAccess,
} from "./serviceClient";

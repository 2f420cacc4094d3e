export { Choice, ListeningQuestion, ReadingQuestion, QuestionPool, formatIssues } from "./schemas";
// One overlay rule for every content record, shared with the translation layer.
export { localizeRecord as applyOverlay } from "@/i18n/localize-record";
export {
  drillContent,
  shadowingContent,
  listeningContent,
  readingContent,
  placementContent,
  builtInReadingIds,
} from "./accessors";
export {
  listeningPartRules,
  listeningPartNames,
  spokenText,
  shownScript,
  type ListeningPartRules,
} from "./listeningPresentation";
export { storageAudioUrl } from "./audioAddress";
export {
  placementAreas,
  type Overlay,
  type PlacementArea,
  type PlacementItem,
  type PlacementQuestion,
  type ShadowingPassage,
  type ShadowingGenre,
  type SpeakingDrillItem,
} from "./tables";

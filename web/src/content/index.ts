export { Choice, ListeningQuestion, ReadingQuestion, QuestionPool, formatIssues } from "./schemas";
export { applyOverlay, type Overlay } from "./overlay";
export {
  drillContent,
  shadowingContent,
  listeningContent,
  readingContent,
  placementContent,
  builtInReadingIds,
} from "./accessors";
export { listeningPartRules, listeningPartNames, spokenText, shownScript, type ListeningPartRules } from "./listeningPresentation";
export { audioObjectPath, storageAudioUrl, cloudBackendUrl, type AudioKind } from "./audioAddress";
export {
  placementAreas,
  type PlacementArea,
  type PlacementItem,
  type PlacementQuestion,
  type ShadowingPassage,
  type ShadowingGenre,
  type SpeakingDrillItem,
} from "./tables";

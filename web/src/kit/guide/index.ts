// The guide pieces and chat utilities that screens use.
export { GuideProvider, useGuides, type Guides } from "./guide-provider";
export type { GuideView, GuidePictures } from "./guide-view";
export { GuideAvatar } from "./guide-avatar";
export { GuideCards } from "./guide-cards";
export { GuideProfile } from "./guide-profile";
export { GuidePick } from "./guide-pick";
export { GuideMenu } from "./guide-menu";
export { GuideLauncher } from "./guide-launcher";
export type { GuideChatController, GuideChatMessage, GuideChatState, PendingReply } from "./chat/chat-controller";
export type { Vote } from "./chat/reply-rating";
export { ThinkingDots } from "./chat/thinking-dots";
export { useStickToBottom } from "./chat/use-stick-to-bottom";
export { useSpeechInput } from "./chat/use-speech-input";

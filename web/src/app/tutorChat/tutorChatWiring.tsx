// The tutor chat as the frame opens it: one conversation for the page's life over the AI runner, the
// study record, the screen's questions and the app store's persona and model.
import { useCallback } from "react";
import { providerUnusable } from "@/ai/failures";
import { aiReadiness } from "@/ai/readiness";
import { getAiRunner } from "@/ai/runner";
import { aiErrorText, aiBlockReason } from "@/aiSetup/blockReason";
import { pageContextStore } from "@/content/pageContext/pageContext";
import { translate } from "@/i18n/translate";
import { studyRecord } from "@/record/studyRecord";
import { appStore, useAppState } from "@/shell/store/appStore";
import { useObservableStore } from "@/shell/store/observableStore";
import { selectPersona } from "@/tutor/personas/choosePersona";
import { voicedCallOptions } from "@/tutor/personas/callOptions";
import { guideViewOf } from "@/tutor/personas/guideView";
import { tutorTurn } from "@/tutor/prompts/turns";
import { questionBlock, weaknessBlock } from "@/tutor/prompts/tutorPrompt";
import { weaknessAnalysis, weaknessDigest } from "@/studyCore/statistics/weakness";
import { createChatSession } from "@/tutorChat/chatSession";
import { TutorChatPanelView } from "@/tutorChat/TutorChatPanel";
import { recordSignal } from "@/telemetry/telemetry";
import type { PageId } from "@/shell/navigation/pageIds";

export interface TutorChatPanelProps {
  /** The current page's untranslated label. */
  screen: string;
  screens: { id: PageId; label: string }[];
  onNavigate: (id: PageId) => void;
  onClose: () => void;
}

export const tutorChat = createChatSession({
  ai: () => {
    const state = appStore.get();
    return {
      model: state.model,
      modelProfiles: state.modelProfiles,
      gptModels: state.gptModels,
      aiExplicit: state.aiExplicit,
      readiness: aiReadiness(state),
      options: voicedCallOptions(state),
      persona: state.persona,
    };
  },
  runTurn: (message, context, sessionId, onProgress, options) =>
    tutorTurn(getAiRunner(), message, context, sessionId, onProgress, options),
  append: (record) => studyRecord().append(record),
  readAll: () => studyRecord().readAll(),
  questionBlock: () => questionBlock(pageContextStore.get()),
  weaknessBlock: (records) => weaknessBlock(weaknessDigest(weaknessAnalysis(records))),
  providerUnusable: (provider, failure) =>
    providerUnusable(provider, failure instanceof Error ? failure.message : String(failure)),
  failureText: (failure, model) => {
    const text = aiErrorText(failure, "", model);
    return text === "" ? null : text;
  },
  translateStage: (label) => translate(label),
});

// A new persona always starts a new conversation; a new model only ends one that has begun. Watched from
// the panel's first opening, so the preferences read at start-up are no change.
let watched: { persona: string; model: string } | null = null;
appStore.subscribe((state) => {
  const previous = watched;
  if (previous === null) return;
  watched = { persona: state.persona, model: state.model };
  const chat = tutorChat.store.get();
  if (state.persona !== previous.persona) tutorChat.reset();
  else if (state.model !== previous.model && (chat.messages.length > 0 || chat.streaming !== null)) tutorChat.reset();
});

function watchChoices(): void {
  watched ??= { persona: appStore.get().persona, model: appStore.get().model };
}

export function TutorChatPanel({ screen, screens, onNavigate, onClose }: TutorChatPanelProps) {
  watchChoices();
  const app = useAppState();
  const state = useObservableStore(tutorChat.store);
  const pageContext = useObservableStore(pageContextStore);
  const navigate = useCallback((id: string) => onNavigate(id as Parameters<typeof onNavigate>[0]), [onNavigate]);
  return (
    <TutorChatPanelView
      session={tutorChat}
      state={state}
      screen={screen}
      screens={screens}
      pageContext={pageContext}
      guide={guideViewOf(app.persona)}
      persona={app.persona}
      blockReason={aiBlockReason(app, "fallback")}
      onPickPersona={(id) => void selectPersona(id)}
      onNavigate={navigate}
      onClose={onClose}
      onSignal={recordSignal}
    />
  );
}

import { Component, type ReactNode } from "react";
import { translate } from "@/i18n/translate";
import { EmptyStateCard, type EmptyStateAction } from "@/kit/empty-state/empty-state-card";
import { appServices } from "@/app/appServices";

interface ErrorBoundaryProps {
  scope: "app" | "screen";
  /** A change clears a kept error, so leaving the failing page gives it a fresh start. */
  resetKey?: unknown;
  children: ReactNode;
}

interface ErrorBoundaryState {
  error: Error | null;
  resetKey: unknown;
}

const reload = () => window.location.reload();

function asError(thrown: unknown): Error {
  if (thrown instanceof Error) return thrown;
  return new Error(thrown == null ? "unknown render error" : String(thrown));
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null, resetKey: this.props.resetKey };

  static getDerivedStateFromError(thrown: unknown): Partial<ErrorBoundaryState> {
    return { error: asError(thrown) };
  }

  static getDerivedStateFromProps(
    props: ErrorBoundaryProps,
    state: ErrorBoundaryState,
  ): Partial<ErrorBoundaryState> | null {
    return Object.is(props.resetKey, state.resetKey) ? null : { error: null, resetKey: props.resetKey };
  }

  componentDidCatch(thrown: unknown): void {
    appServices.telemetry.reportRenderError(asError(thrown));
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    const screen = this.props.scope === "screen";
    const actions: EmptyStateAction[] = screen
      ? [
          {
            label: translate("もう一度試す"),
            testId: "error-boundary-retry",
            onClick: () => this.setState({ error: null }),
          },
          { label: translate("読み込み直す"), onClick: reload },
        ]
      : [{ label: translate("読み込み直す"), testId: "error-boundary-reload", onClick: reload }];
    return (
      <div data-testid="error-boundary" style={{ padding: screen ? "1rem 0" : "3rem 1.5rem" }}>
        <EmptyStateCard
          icon="⚠️"
          title={translate("この画面を表示できませんでした")}
          description={translate(
            screen
              ? "思わぬ問題が起きました。学習の記録は保存されています。もう一度試すか、左のメニューからほかの画面へ移ってください。"
              : "思わぬ問題が起きました。学習の記録は保存されています。アプリを読み込み直してください。",
          )}
          actions={actions}
        />
      </div>
    );
  }
}

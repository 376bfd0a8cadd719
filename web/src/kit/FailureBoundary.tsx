// Keeps a failure to one part of the page: a view or a card that throws while it draws shows a short
// sentence in its own place, and everything around it keeps working.
import { Component, Fragment, type ErrorInfo, type ReactNode } from "react";

export interface FailureBoundaryProps {
  /** The sentence shown in place of what failed. */
  sentence: string;
  /** Offers "Try again", which draws the content anew from the start. */
  retry?: boolean;
  /** "view" for a whole destination, "card" for one entry of a list. */
  kind?: "view" | "card";
  /**
   * What to draw. A function is called while drawing inside the boundary, so a list's inline markup is
   * covered too (markup built in the caller's own render is not).
   */
  children?: ReactNode | (() => ReactNode);
}

function Draw({ draw }: { draw: () => ReactNode }) {
  return <>{draw()}</>;
}

interface FailureBoundaryState {
  failed: boolean;
  /** Raised by "Try again" so the content mounts anew. */
  attempt: number;
}

export class FailureBoundary extends Component<FailureBoundaryProps, FailureBoundaryState> {
  state: FailureBoundaryState = { failed: false, attempt: 0 };

  static getDerivedStateFromError(): Partial<FailureBoundaryState> {
    return { failed: true };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error("Quillora could not draw part of the page", error, info.componentStack);
  }

  render() {
    const { sentence, retry = false, kind = "card", children } = this.props;
    if (!this.state.failed) {
      return (
        <Fragment key={this.state.attempt}>
          {typeof children === "function" ? <Draw draw={children} /> : children}
        </Fragment>
      );
    }
    return (
      <div className={`failure-boundary failure-boundary-${kind}`} role="status">
        <p>{sentence}</p>
        {retry ? (
          <button
            type="button"
            className="secondary-button"
            onClick={() => this.setState(({ attempt }) => ({ failed: false, attempt: attempt + 1 }))}
          >
            Try again
          </button>
        ) : null}
      </div>
    );
  }
}

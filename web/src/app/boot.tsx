// The boot screens and the boot sequence: splash at once (index.html already shows the same markup), the
// device-session restore, then the app module.
import { Component, StrictMode, type ComponentType, type ErrorInfo, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { brandMarkImage } from "../kit/brand";
import { bootFrame, bootLogo, SPLASH_LABEL, SPLASH_TEXT, splashText } from "./splash";

export function BootSplash() {
  return (
    <main style={bootFrame} aria-label={SPLASH_LABEL}>
      <img src={brandMarkImage} alt="Quillora" style={bootLogo} />
      <p style={splashText}>{SPLASH_TEXT}</p>
    </main>
  );
}

export function RecoveryScreen() {
  return (
    <main style={bootFrame} role="alert">
      <section
        style={{
          maxWidth: 520,
          padding: 38,
          borderRadius: 22,
          background: "rgba(7, 19, 20, 0.94)",
          border: "1px solid rgba(105, 228, 185, 0.28)",
          boxShadow: "0 28px 80px rgba(0, 0, 0, 0.38)",
        }}
      >
        <img src={brandMarkImage} alt="Quillora" style={bootLogo} />
        <p style={{ fontSize: 11, fontWeight: 700, letterSpacing: "0.16em", color: "#6de6b9" }}>QUILLORA RECOVERY</p>
        <h1 style={{ fontSize: 28, margin: "8px 0" }}>The portal needs a fresh start.</h1>
        <p style={{ fontSize: 14, lineHeight: 1.65, color: "#a8c1b9", maxWidth: 410 }}>
          A view stopped before it could open. Your identity, Town, messages, and world data were not changed.
        </p>
        <button
          type="button"
          onClick={() => window.location.reload()}
          style={{
            background: "#6de6b9",
            color: "#06100d",
            borderRadius: 10,
            minHeight: 44,
            fontWeight: 750,
            border: 0,
            padding: "0 20px",
            cursor: "pointer",
          }}
        >
          Reload Quillora
        </button>
        <p style={{ fontSize: 11, color: "#6f8c83" }}>
          If this screen returns, send a screenshot to the Quillora test team.
        </p>
      </section>
    </main>
  );
}

interface BoundaryState {
  failed: boolean;
}

export class RecoveryBoundary extends Component<{ children?: ReactNode }, BoundaryState> {
  state: BoundaryState = { failed: false };

  static getDerivedStateFromError(): BoundaryState {
    return { failed: true };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error("Quillora renderer recovery boundary", error, info.componentStack);
  }

  render() {
    return this.state.failed ? <RecoveryScreen /> : this.props.children;
  }
}

export interface BootSteps {
  /** The mobile shell's device-session restore; its answer is not used. */
  restore(): Promise<unknown>;
  /** Loads the app module with its style sheets and shared modules. */
  loadApp(): Promise<{ default: ComponentType }>;
}

/** Runs the boot sequence on the element `root`; answers when the app (or the recovery screen) is drawn. */
export async function boot(doc: Document, steps: BootSteps): Promise<Root> {
  const element = doc.getElementById("root");
  if (!element) throw new Error("Quillora root element is missing");
  const root = createRoot(element);
  root.render(<BootSplash />);
  try {
    await steps.restore();
  } catch {
    // The restore is optional.
  }
  try {
    const { default: App } = await steps.loadApp();
    root.render(
      <StrictMode>
        <RecoveryBoundary>
          <App />
        </RecoveryBoundary>
      </StrictMode>,
    );
  } catch (error) {
    console.error("Quillora could not load the portal bundle", error);
    root.render(<RecoveryScreen />);
  }
  return root;
}

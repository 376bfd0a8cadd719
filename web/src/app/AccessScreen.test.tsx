import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { accessCodeHint, accessRequirement, describeAccessCode, type RequirementInput } from "./accessRules";
import { AccessScreen } from "./AccessScreen";
import { fakeGateway, fakeSession } from "./fakeSession";
import { CommunityOnboarding, DemoIntroduction } from "./Onboarding";

afterEach(() => {
  cleanup();
  document.querySelectorAll("script[data-quillora-turnstile]").forEach((node) => node.remove());
  delete (window as unknown as { turnstile?: unknown }).turnstile;
});

const blank: RequirementInput = {
  mode: "signin",
  email: "",
  password: "",
  confirmPassword: "",
  displayName: "",
  handle: "",
  accessCode: "",
  emailRecovery: true,
  registrationOpen: false,
  minimumAge: 18,
  ageConfirmed: false,
  termsAccepted: false,
  turnstileToken: "",
};
const create: RequirementInput = {
  ...blank,
  mode: "create",
  email: "a@b.c",
  password: "x".repeat(12),
  displayName: "Ash",
  handle: "ash",
};

describe("accessRequirement", () => {
  it.each<[string, Partial<RequirementInput>, string | null]>([
    [
      "recover without e-mail recovery",
      { mode: "recover", email: "a@b.c", emailRecovery: false },
      "Email recovery is not configured on this closed-test host yet.",
    ],
    ["recover", { mode: "recover", email: "a@b.c" }, null],
    ["reset, 11 characters", { mode: "reset", password: "x".repeat(11) }, "Password needs 1 more character."],
    ["reset, 5 characters", { mode: "reset", password: "x".repeat(5) }, "Password needs 7 more characters."],
    [
      "reset, mismatch",
      { mode: "reset", password: "x".repeat(12), confirmPassword: "y".repeat(12) },
      "The new passwords do not match.",
    ],
    ["reset, needs no e-mail", { mode: "reset", password: "x".repeat(12), confirmPassword: "x".repeat(12) }, null],
    ["signin, blank e-mail", { email: "   " }, "Enter your email address."],
    ["signin, no password", { email: "a@b.c" }, "Enter your password."],
    ["signin, one character is enough", { email: "a@b.c", password: "x" }, null],
    ["create, all empty", { mode: "create" }, "Enter your email address."],
    ["create, then the password", { mode: "create", email: "a@b.c" }, "Enter your password."],
    ["create, display name", { ...create, displayName: " A " }, "Display name needs at least 2 characters."],
    ["create, handle", { ...create, handle: "ab" }, "Handle needs at least 3 characters."],
    ["create, short password", { ...create, password: "x".repeat(11) }, "Password needs 1 more character."],
    [
      "create, UTF-16 units count",
      { ...create, password: "😀".repeat(6) },
      "Paste your invitation or Quillora access code.",
    ],
    ["create, closed, no code", create, "Paste your invitation or Quillora access code."],
    ["create, closed, with code", { ...create, accessCode: "abc" }, null],
    ["create, open, age", { ...create, registrationOpen: true, minimumAge: 16 }, "Confirm that you are 16 or older."],
    [
      "create, open, terms",
      { ...create, registrationOpen: true, ageConfirmed: true },
      "Accept the Terms, Privacy Policy, and Community Guidelines.",
    ],
    [
      "create, open, bot check",
      { ...create, registrationOpen: true, ageConfirmed: true, termsAccepted: true },
      "Complete the account safety check.",
    ],
    [
      "create, open, all given",
      { ...create, registrationOpen: true, ageConfirmed: true, termsAccepted: true, turnstileToken: "t" },
      null,
    ],
    ["create, open, with code", { ...create, registrationOpen: true, accessCode: "QVBETA-1" }, null],
  ])("%s", (_name, input, sentence) => {
    expect(accessRequirement({ ...blank, ...input })).toBe(sentence);
  });

  it("describes access codes", () => {
    const session = fakeSession();
    expect(describeAccessCode(session, "QVBETA-abc")).toBe("Quillora beta access code recognized");
    expect(describeAccessCode(session, "quillora://invite/x")).toBe("Private invitation recognized");
    expect(describeAccessCode(session, "  ")).toBe("paste the full invitation");
  });

  it.each([
    ["the stored invitation", "inv1", "inv1", false, "loaded from your private invitation"],
    ["a typed code", "QVBETA-abc", "inv1", false, "Quillora beta access code recognized"],
    ["nothing, registration closed", "", "", false, "one field · any supported format"],
    ["nothing, registration open", "", "", true, "leave blank to begin without Town membership"],
  ])("the code hint for %s", (_name, code, pending, open, hint) => {
    expect(accessCodeHint(fakeSession(), code, pending, open)).toBe(hint);
  });
});

describe("AccessScreen", () => {
  it("opens in reset with the pending invitation already filled in for create", async () => {
    const session = fakeSession({ getPasswordResetToken: () => "r1", getPendingInviteToken: () => "inv1" });
    render(<AccessScreen session={session} reload={vi.fn()} />);
    await act(async () => {});
    expect(screen.getByRole("heading", { name: "Choose a new password." })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "← Back to sign in" }));
    fireEvent.click(screen.getByRole("button", { name: /Create account/ }));
    expect((screen.getByPlaceholderText("quillora://invite/… or QVBETA-…") as HTMLInputElement).value).toBe("inv1");
    expect(screen.getByText("loaded from your private invitation")).toBeTruthy();
  });

  it("registers with an invitation without the bot check, age or consent, then reloads", async () => {
    const reload = vi.fn();
    let storedInvite = "";
    const session = fakeSession({
      loadHostCapabilities: vi.fn(async () => ({ public_registration: true, turnstile_site_key: "k" })),
      getPendingInviteToken: () => storedInvite,
    });
    render(<AccessScreen session={session} reload={reload} />);
    await act(async () => {});
    // The link handler stores the invitation, then raises the event.
    storedInvite = "code9";
    act(() => void window.dispatchEvent(new CustomEvent("quillora:pending-invite", { detail: "code9" })));
    expect(screen.getByRole("heading", { name: "Claim your seat." })).toBeTruthy();
    expect(screen.getByText("loaded from your private invitation")).toBeTruthy();

    fireEvent.change(document.querySelector('input[name="displayName"]')!, { target: { value: "Ash" } });
    fireEvent.change(document.querySelector('input[name="handle"]')!, { target: { value: "a sh-!_9" } });
    expect((document.querySelector('input[name="handle"]') as HTMLInputElement).value).toBe("ash_9");
    fireEvent.change(document.querySelector('input[name="email"]')!, { target: { value: "a@b.c" } });
    fireEvent.change(document.querySelector('input[name="password"]')!, { target: { value: "long-password" } });
    await act(async () => void fireEvent.submit(document.querySelector("form")!));
    expect(session.registerIdentity).toHaveBeenCalledWith({
      email: "a@b.c",
      password: "long-password",
      displayName: "Ash",
      handle: "ash_9",
      betaCode: "",
      inviteToken: "code9",
    });
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("shows a failure's sentence and keeps the fields", async () => {
    const session = fakeSession({
      signIn: vi.fn(async () => Promise.reject(new Error("That email and password do not match a Quillora identity."))),
    });
    render(<AccessScreen session={session} reload={vi.fn()} />);
    fireEvent.change(document.querySelector('input[name="email"]')!, { target: { value: "a@b.c" } });
    fireEvent.change(document.querySelector('input[name="password"]')!, { target: { value: "x" } });
    await act(async () => void fireEvent.submit(document.querySelector("form")!));
    expect(screen.getByRole("alert").textContent).toBe("That email and password do not match a Quillora identity.");
    expect((document.querySelector('input[name="email"]') as HTMLInputElement).value).toBe("a@b.c");
  });

  it("re-checks the host on Try again and when the page is visible again", async () => {
    const session = fakeSession({ probeHostStatus: vi.fn(async (report) => report("offline")) });
    render(<AccessScreen session={session} reload={vi.fn()} />);
    await act(async () => {});
    expect(screen.getByText("Connection check needs attention")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await act(async () => {});
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    await act(async () => {});
    expect(session.probeHostStatus).toHaveBeenCalledTimes(3);
    expect(session.loadHostCapabilities).toHaveBeenCalledTimes(3);
  });

  it("sets up the bot check with page-global callbacks and removes them again", async () => {
    const render_ = vi.fn();
    (window as unknown as { turnstile: unknown }).turnstile = { render: render_ };
    const marker = document.createElement("script");
    marker.setAttribute("data-quillora-turnstile", "true");
    document.head.appendChild(marker);
    const session = fakeSession({
      loadHostCapabilities: vi.fn(async () => ({ public_registration: true, turnstile_site_key: "site-1" })),
    });
    const view = render(<AccessScreen session={session} reload={vi.fn()} />);
    fireEvent.click(screen.getByRole("button", { name: /Create account/ }));
    await act(async () => {});
    const slot = document.querySelector(".cf-turnstile") as HTMLElement;
    const callback = slot.getAttribute("data-callback")!;
    expect(callback).toMatch(/^quilloraTurnstile\d+$/);
    expect(slot.getAttribute("data-expired-callback")).toBe(`${callback}Expired`);
    expect(slot.getAttribute("data-sitekey")).toBe("site-1");
    expect(render_).toHaveBeenCalledWith(slot);
    const page = window as unknown as Record<string, unknown>;
    expect(typeof page[callback]).toBe("function");
    view.unmount();
    expect(page[callback]).toBeUndefined();
    expect(page[`${callback}Expired`]).toBeUndefined();
    marker.remove();
  });

  it("loads the bot-check script from the challenge origin once", async () => {
    const session = fakeSession({
      loadHostCapabilities: vi.fn(async () => ({ public_registration: true, turnstile_site_key: "s" })),
    });
    render(<AccessScreen session={session} reload={vi.fn()} />);
    fireEvent.click(screen.getByRole("button", { name: /Create account/ }));
    await act(async () => {});
    const scripts = document.querySelectorAll('script[data-quillora-turnstile="true"]');
    expect(scripts).toHaveLength(1);
    expect((scripts[0] as HTMLScriptElement).src).toMatch(/\/turnstile\/v0\/api\.js$/);
  });

  it("chooses the offline demo and reloads", () => {
    const reload = vi.fn();
    const session = fakeSession();
    render(<AccessScreen session={session} reload={reload} />);
    fireEvent.click(screen.getByRole("button", { name: /Explore the offline interactive demo/ }));
    expect(session.enableLocalDemo).toHaveBeenCalled();
    expect(reload).toHaveBeenCalled();
  });
});

describe("onboarding", () => {
  it("sends one Create my Town for two clicks in the same turn", async () => {
    const gateway = fakeGateway();
    let finish!: () => void;
    gateway.completeOnboarding = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<CommunityOnboarding gateway={gateway} session={fakeSession()} />);
    fireEvent.click(screen.getByRole("button", { name: /Create a Town/ }));
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "  Night Owls " } });
    const form = document.querySelector("form")!;
    act(() => {
      fireEvent.submit(form);
      fireEvent.submit(form);
    });
    expect(gateway.completeOnboarding).toHaveBeenCalledTimes(1);
    expect(gateway.completeOnboarding).toHaveBeenCalledWith("", "Night Owls");
    expect(screen.getByRole("button", { name: "Opening your Town…" })).toBeTruthy();
    await act(async () => finish());
  });

  it("reports a refused invitation and ignores a one-character Town name", async () => {
    const gateway = fakeGateway();
    gateway.acceptInvite = vi.fn(async () => false);
    render(<CommunityOnboarding gateway={gateway} session={fakeSession()} />);
    fireEvent.click(screen.getByRole("button", { name: /Create a Town/ }));
    fireEvent.change(screen.getByRole("textbox"), { target: { value: " A " } });
    await act(async () => void fireEvent.submit(document.querySelector("form")!));
    expect(gateway.completeOnboarding).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "← Back" }));
    fireEvent.click(screen.getByRole("button", { name: /Join by invitation/ }));
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "quillora://invite/zz" } });
    await act(async () => void fireEvent.submit(document.querySelector("form")!));
    expect(gateway.acceptInvite).toHaveBeenCalledWith("quillora://invite/zz");
    expect(screen.getByRole("alert").textContent).toMatch(/^We couldn't join that Town/);
  });

  it("walks the demo introduction to its last button", () => {
    const gateway = fakeGateway();
    render(<DemoIntroduction gateway={gateway} />);
    fireEvent.click(screen.getByRole("button", { name: "Create my Quillora identity" }));
    fireEvent.click(screen.getByRole("button", { name: /Create a prototype passkey/ }));
    expect(screen.getByText("Prototype passkey ready")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    const town = screen.getAllByRole("textbox")[0];
    fireEvent.change(town, { target: { value: "" } });
    expect((screen.getByRole("button", { name: "Enter my Town" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(town, { target: { value: "Crows" } });
    fireEvent.click(screen.getByRole("button", { name: "Enter Crows" }));
    expect(gateway.completeOnboarding).toHaveBeenCalledWith("Corin Ashdown", "Crows");
  });
});

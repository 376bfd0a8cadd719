import { describe, expect, it } from "vitest";
import { completePrototypeRecord } from "./persistence";
import { createPrototypeState } from "./seed";
import { applyLocalPreferences, localPreferencesRecord } from "../preferences";

const NOW = Date.parse("2026-06-10T18:00:00.000Z");

describe("local preferences", () => {
  it("lays stored preferences over a seed, with their own defaults where the record lacks them", () => {
    const base = applyLocalPreferences(createPrototypeState(NOW), {
      uiScale: 1.3,
      voice: { participantVolumes: { wick: 0.5 } },
      onboardingComplete: true,
    });
    expect(base).toMatchObject({ uiScale: 1.3, uiDensity: "comfortable", onboardingComplete: false });
    expect(base.voice).toMatchObject({
      inputDevice: "default",
      participantVolumes: { wick: 0.5 },
      streamViewerLayout: "focus",
    });
    expect(applyLocalPreferences(createPrototypeState(NOW), null).voice.inputDevice).toBe("Default microphone");
  });

  it("a preference record written in community use loads in the demo as a fresh seed with those preferences", () => {
    const community = createPrototypeState(NOW);
    community.experienceMode = "community";
    community.onboardingComplete = true;
    community.town.name = "Someone else's Town";
    community.uiDensity = "compact";
    community.voice.outputDevice = "Arctis Nova Pro Wireless";
    const record = JSON.parse(JSON.stringify(localPreferencesRecord(community, createPrototypeState(NOW))));
    const demo = completePrototypeRecord(record, createPrototypeState(NOW));
    expect(demo).toMatchObject({ experienceMode: "prototype", onboardingComplete: false, uiDensity: "compact" });
    expect(demo.town.name).toBe("Sunday Survivors");
    expect(demo.voice.outputDevice).toBe("Arctis Nova Pro Wireless");
  });
});

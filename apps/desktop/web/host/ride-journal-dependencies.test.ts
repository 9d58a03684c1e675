import { describe, expect, it } from "vitest";
import { createFakeHost } from "../../../../tests/support/fake-local-store";
import { storeDependencies } from "../../../../tests/support/store-dependencies";
import { openLocalStore } from "../../../../domain/documents/open-store";
import { createRideJournal } from "../../../../domain/journal/index";
import { START_INPUT } from "../../../../tests/support/journal-setup";
import {
  createNativeRideJournalDependencies,
  currentJournalRelease,
} from "./ride-journal-dependencies";

describe("the journal's ports in the web view", () => {
  it("name the build's variant and channel, and the application version twice", () => {
    expect(currentJournalRelease()).toEqual({
      variant: "production",
      releaseChannel: "production",
      appVersion: "1.15.1",
      runtimeVersion: "1.15.1",
    });
  });

  it("start a recording whose id comes from the secure random source", async () => {
    const store = storeDependencies(createFakeHost());
    const opened = await openLocalStore(store);
    if (!opened.ok) throw new Error("open");
    const deps = createNativeRideJournalDependencies(opened.partition, store.fileSystem);
    expect(deps.random.randomBytes(8)).toHaveLength(8);
    const journal = createRideJournal(deps);
    const first = await journal.start(START_INPUT);
    expect(first.ok).toBe(true);
    expect((await journal.discard()).ok).toBe(true);
    const second = await journal.start(START_INPUT);
    // Same start time, so only the random part tells the two ids apart.
    expect(first.ok && second.ok && first.value !== second.value).toBe(true);
  });
});

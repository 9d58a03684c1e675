// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { contentOf } from "../../domain/content/fixtures";
import { getMemoizedCatalog } from "./catalog-loader";
import { currentCatalog, initialCatalogState, useCatalog } from "./current-catalog";
import { setGeneratedWorkoutsProvider, type GeneratedWorkoutsSnapshot } from "./generated-workouts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const MINE = "01980000-0000-7000-8000-000000000001";
const mine: GeneratedWorkoutsSnapshot = {
  kind: "ready",
  workouts: [
    {
      id: MINE,
      name: "Mío",
      description: "",
      durationSeconds: 600,
      plannedTss: 8,
      plannedIntensityFactor: 0.7,
      zoneFocus: 2,
      content: contentOf([[600, 70, 70]], { workoutVersionId: MINE }),
      hiddenAt: null,
    },
  ],
};

function Label({ variant }: { variant: string }) {
  const state = useCatalog(variant);
  return (
    <span>
      {state.kind === "ready" ? `ready ${state.source.listPreviews().length}` : state.kind}
    </span>
  );
}

afterEach(() => setGeneratedWorkoutsProvider(null));

describe("the composed catalog", () => {
  it("is loading at first show and decodes on the next tick", async () => {
    const host = document.createElement("div");
    const root = createRoot(host);
    await act(async () => root.render(<Label variant="beta" />));
    // The effect has run, but the decode waits for the timer.
    expect(host.textContent).toBe("loading");
    expect(getMemoizedCatalog("beta")).toBeUndefined();
    await act(async () => new Promise((resolve) => setTimeout(resolve, 10)));
    expect(host.textContent).toBe("ready 5344");
    await act(async () => root.unmount());
  });

  it("shows a remembered catalog at once, with the generated workouts listed", async () => {
    currentCatalog("internal");
    let listener: () => void = () => undefined;
    let snapshot: GeneratedWorkoutsSnapshot = { kind: "loading" };
    setGeneratedWorkoutsProvider({
      snapshot: () => snapshot,
      subscribe: (l) => ((listener = l), () => undefined),
    });
    const host = document.createElement("div");
    const root = createRoot(host);
    await act(async () => root.render(<Label variant="internal" />));
    expect(host.textContent).toBe("loading");
    snapshot = mine;
    await act(async () => listener());
    expect(host.textContent).toBe("ready 5345");
    await act(async () => root.unmount());
  });

  it("answers loading before the first decode and the composed state after it", () => {
    expect(initialCatalogState("development")).toEqual({ kind: "loading" });
    setGeneratedWorkoutsProvider({ snapshot: () => mine, subscribe: () => () => undefined });
    const state = currentCatalog("development");
    expect(state.kind === "ready" && state.source.listPreviews()[0]!.versionId).toBe(MINE);
    expect(initialCatalogState("development")).toBe(state);
  });

  it("sees no generated workouts until their store is installed", () => {
    setGeneratedWorkoutsProvider(null);
    const state = currentCatalog("production");
    expect(state.kind).toBe("ready");
    expect(state).toBe(getMemoizedCatalog("production"));
  });
});

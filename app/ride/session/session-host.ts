// Reference counting around one long-lived controller. Concurrent attaches share one creation;
// the last detach tears the controller down only when it is idle; a release tears it down at
// once. A creation epoch makes a release that lands during a creation win: the controller
// that finishes afterwards is torn down instead of installed.
export interface HostedController<S> {
  readonly session: S;
  snapshot(): unknown;
  teardown(): Promise<void>;
}

export interface SessionHostOptions<S, C extends HostedController<S>> {
  readonly createController: () => Promise<C>;
  readonly canTeardown: (snapshot: unknown) => boolean;
  readonly logger?: (line: string) => void;
}

export interface SessionAttachment<S> {
  readonly session: S;
  detach(): void;
}

export interface SessionHost<S> {
  attach(): Promise<SessionAttachment<S>>;
  current(): S | null;
  attachmentCount(): number;
  release(): Promise<void>;
}

export const RELEASED_DURING_CREATION = "Harness host released during creation.";

export function createSessionHost<S, C extends HostedController<S>>(
  options: SessionHostOptions<S, C>,
): SessionHost<S> {
  let count = 0;
  let epoch = 0;
  let currentController: C | null = null;
  let pending: Promise<C> | null = null;

  function log(event: string): void {
    try {
      options.logger?.(`harness-host event=${event}`);
    } catch {
      // A logger must never break the host.
    }
  }

  function controller(): Promise<C> {
    if (currentController !== null) return Promise.resolve(currentController);
    if (pending !== null) return pending;
    const startedEpoch = ++epoch;
    const creation = (async () => {
      const created = await options.createController();
      if (epoch !== startedEpoch) {
        await created.teardown().catch(() => undefined);
        throw new Error(RELEASED_DURING_CREATION);
      }
      currentController = created;
      log("created");
      return created;
    })();
    pending = creation;
    // A failed creation is forgotten, so the next attach tries again.
    creation.then(
      () => {
        if (pending === creation) pending = null;
      },
      () => {
        if (pending === creation) pending = null;
      },
    );
    return creation;
  }

  async function teardown(reason: "idle" | "release"): Promise<void> {
    const forgotten = pending;
    pending = null;
    epoch++;
    const was = currentController;
    currentController = null;
    if (was !== null) {
      log(`teardown reason=${reason}`);
      await was.teardown();
    } else if (forgotten !== null) {
      await forgotten.then(
        () => undefined,
        () => undefined,
      );
    }
  }

  return {
    async attach() {
      count++;
      let got: C;
      try {
        got = await controller();
      } catch (error) {
        count--;
        throw error;
      }
      log(`attach count=${count}`);
      let detached = false;
      return {
        session: got.session,
        detach() {
          if (detached) return;
          detached = true;
          count--;
          log(`detach count=${count}`);
          if (count !== 0 || currentController !== got) return;
          if (options.canTeardown(got.snapshot())) {
            void teardown("idle").catch(() => undefined);
          } else {
            log("retained");
          }
        },
      };
    },
    current: () => currentController?.session ?? null,
    attachmentCount: () => count,
    release: () => teardown("release"),
  };
}

// The back key: handlers in the order they were added, asked newest first.

export interface BackKeyEvent {
  readonly type: "hardwareBackPress";
  readonly timeStamp: number;
}

export type BackKeyHandler = (event: BackKeyEvent) => boolean | null | undefined;

export interface BackKeySubscription {
  remove(): void;
}

export class BackKeyRegistry {
  // A set keeps a handler added twice once, at its first place.
  private readonly handlers = new Set<BackKeyHandler>();

  /** The event name is not read: every subscription is to the back key. */
  addEventListener(_eventName: string, handler: BackKeyHandler): BackKeySubscription {
    this.handlers.add(handler);
    return { remove: () => this.handlers.delete(handler) };
  }

  /** Asks the handlers newest first; answers true when one consumed the key. */
  dispatch(timeStamp: number): boolean {
    const event: BackKeyEvent = { type: "hardwareBackPress", timeStamp };
    for (const handler of [...this.handlers].reverse()) {
      if (handler(event) === true) return true;
    }
    return false;
  }
}

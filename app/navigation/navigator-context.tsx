// The navigator as React sees it: the store of the app, the screen a component sits in (its
// route, parameters, focus and focus count), and `FocusedOnly` for what a screen shows only
// while it is the focused one (its dialogs: a screen kept mounted below another must not leave
// a dialog in the document, which would switch the back key and the shortcuts off).
import { createContext, useContext, useSyncExternalStore, type ReactNode } from "react";
import type { NavigatorEntry, NavigatorState, NavigatorStore } from "./navigator-store";
import type { RouteName, RouteParams } from "./routes";

const NavigatorContext = createContext<NavigatorStore | null>(null);

export function NavigatorProvider({
  store,
  children,
}: {
  readonly store: NavigatorStore;
  readonly children?: ReactNode;
}) {
  return <NavigatorContext.Provider value={store}>{children}</NavigatorContext.Provider>;
}

export function useNavigator(): NavigatorStore {
  const store = useContext(NavigatorContext);
  if (!store) throw new Error("No navigator above this component");
  return store;
}

export function useNavigatorState(): NavigatorState {
  const store = useNavigator();
  return useSyncExternalStore(store.subscribe, store.getState, store.getState);
}

export interface ScreenPlace {
  readonly entry: NavigatorEntry;
  readonly focused: boolean;
}

const ScreenContext = createContext<ScreenPlace | null>(null);

export function ScreenProvider({
  place,
  children,
}: {
  readonly place: ScreenPlace;
  readonly children?: ReactNode;
}) {
  return <ScreenContext.Provider value={place}>{children}</ScreenContext.Provider>;
}

function useScreenPlace(): ScreenPlace {
  const place = useContext(ScreenContext);
  if (!place) throw new Error("No screen above this component");
  return place;
}

export function useRoute(): { readonly name: RouteName; readonly params: RouteParams } {
  const { entry } = useScreenPlace();
  return { name: entry.route, params: entry.params };
}

export function useIsFocused(): boolean {
  return useScreenPlace().focused;
}

/** Grows by one each time the screen becomes the focused one; a key for reloading. */
export function useFocusCount(): number {
  return useScreenPlace().entry.focusCount;
}

export function FocusedOnly({ children }: { readonly children?: ReactNode }) {
  return useIsFocused() ? children : null;
}

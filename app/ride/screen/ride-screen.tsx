// The ride route: finds the workout, attaches the cockpit to the ride session host, draws the
// live ride in the compact cockpit or the wide console, and opens the results once the ride
// is finalized.
import { useCallback, useEffect, useMemo, useSyncExternalStore, type ComponentType } from "react";
import { useCatalog, type CatalogState } from "../../catalog";
import type { CurrentFtp } from "../../../domain";
import { useCurrentFtp } from "../../current-ftp/use-current-ftp";
import { formatDuration, formatTarget } from "../../formatters";
import { useIsFocused, useNavigator, useRoute } from "../../navigation/navigator-context";
import { hrefOf, routeDefinition } from "../../navigation/routes";
import { useStrings } from "../../strings/hooks";
import { fontOf } from "../../components";
import { colorVar, FontFamily, ThemeScopeView, useWindowSize } from "../../theme";
import {
  canShowRideStart,
  rideBlocksNavigation,
  selectCockpit,
  type CockpitIntent,
  type CockpitStore,
} from "../cockpit";
import { getCockpitIntentPort, type CockpitIntentPort } from "../session/cockpit-intent-port";
import { attachProductCockpit, isCockpitRideController, type CockpitHost } from "./attach-cockpit";
import { CompactCockpit } from "./compact-cockpit";
import { currentDevRideParams } from "./dev-ride-params";
import { subscribeToFinalization } from "./finalization";
import { RideConsole } from "./ride-console";
import { rideLayoutOf } from "./ride-layout";
import { TerminalPanel, type RideInputs } from "./ride-parts";
import { EMPTY_RIDE_SEAMS, type RideSeams } from "./ride-seams";
import { rideSubjectOf, workoutSummaryOf } from "./ride-subject";

/** The back key, as the desktop's Escape drives it: handlers asked newest first. */
export interface BackKeys {
  addEventListener(name: "hardwareBackPress", handler: () => boolean): { remove(): void };
}

export interface RideScreenHost extends CockpitHost {
  current(): { readonly ride: unknown } | null;
}

export interface RideScreenDependencies {
  readonly host: RideScreenHost;
  readonly store: CockpitStore;
  readonly backKeys: BackKeys;
  readonly seams?: RideSeams;
  readonly intentPort?: () => CockpitIntentPort;
  /** The catalog and the rider's FTP as screens read them; a test page may give its own. */
  readonly useCatalogState?: () => CatalogState;
  readonly useRiderFtp?: () => CurrentFtp | null;
}

/** A developer ride without a rider FTP rides at this one. */
const SIMULATION_FTP_WATTS = 200;

export function createRideScreen(deps: RideScreenDependencies): ComponentType {
  const seams = deps.seams ?? EMPTY_RIDE_SEAMS;
  const intentPort = deps.intentPort ?? getCockpitIntentPort;
  const { store, host } = deps;
  const useCatalogState = deps.useCatalogState ?? (() => useCatalog());
  const useRiderFtp = deps.useRiderFtp ?? useCurrentFtp;

  return function RideScreen() {
    const strings = useStrings();
    const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
    const route = useRoute();
    const navigator = useNavigator();
    const focused = useIsFocused();
    const catalog = useCatalogState();
    const ftp = useRiderFtp();
    const windowSize = useWindowSize();
    const dev = currentDevRideParams(route.params);

    const current = host.current()?.ride;
    const controller = isCockpitRideController(current) ? current : null;
    const active = controller?.isActive() ?? false;
    const subject = rideSubjectOf({
      routeVersionId: route.params.versionId,
      active,
      engine: controller?.engine() ?? null,
      catalog,
    });
    const riderFtp = ftp?.ftpWatts ?? (dev !== null ? SIMULATION_FTP_WATTS : null);

    const view = useMemo(
      () =>
        selectCockpit({
          screen: subject.screen,
          content: subject.content,
          ftpWatts: riderFtp,
          snapshot,
          cue: (cue) =>
            strings.cockpit.cueTemplate(
              cue.index,
              cue.count,
              formatTarget(cue.targetWatts, cue.targetFtpPercent),
              formatDuration(cue.durationSeconds),
            ),
        }),
      [subject.screen, subject.content, riderFtp, snapshot, strings],
    );

    // Keyed on the workout and its hash, not the content object, so a re-render never re-attaches.
    const attachContent = subject.screen === "ready" && dev === null ? subject.content : null;
    const attachKey =
      attachContent === null
        ? null
        : `${attachContent.workoutVersionId}#${attachContent.contentHash}`;
    useEffect(() => {
      if (attachContent === null) return;
      let live = true;
      let detach: (() => void) | null = null;
      attachProductCockpit(host, attachContent).then(
        (attached) => {
          if (live) detach = attached.detach;
          else attached.detach();
        },
        () => {
          if (live) store.setRideStatus({ failure: "preflight" });
        },
      );
      return () => {
        live = false;
        detach?.();
      };
    }, [attachKey]);

    useEffect(
      () =>
        subscribeToFinalization(store, (rideId) =>
          navigator.push(hrefOf(routeDefinition("results/[rideId]"), { rideId, from: "cockpit" })),
        ),
      [navigator],
    );

    useEffect(() => {
      if (!focused) return;
      const subscription = deps.backKeys.addEventListener("hardwareBackPress", () => {
        if (!rideBlocksNavigation(store.getSnapshot())) return false;
        intentPort().dispatch({ kind: "requestEnd" } as CockpitIntent);
        return true;
      });
      return () => subscription.remove();
    }, [focused]);

    const summary = workoutSummaryOf(subject);
    const summaryName = summary?.name ?? null;
    const summaryDescription = summary?.description ?? null;
    useEffect(() => {
      seams.setWorkoutSummary(
        summaryName === null ? null : { name: summaryName, description: summaryDescription ?? "" },
      );
    }, [summaryName, summaryDescription]);
    useEffect(() => () => seams.setWorkoutSummary(null), []);

    const dispatch = useCallback((intent: CockpitIntent) => intentPort().dispatch(intent), []);

    const inputs: RideInputs = {
      view,
      strings,
      workoutName: subject.name,
      toLibrary: () => navigator.replace("/library"),
      toResults: (rideId) =>
        navigator.push(hrefOf(routeDefinition("results/[rideId]"), { rideId, from: "cockpit" })),
      retryResults: () => void controller?.retryResults(),
    };

    let body;
    if (catalog.kind === "loading" && !active) {
      body = (
        <p role="status" style={{ margin: "auto" }}>
          {strings.loading}
        </p>
      );
    } else if (
      subject.screen === "no-workout" &&
      !active &&
      canShowRideStart(snapshot) &&
      seams.RideStart !== null
    ) {
      body = <seams.RideStart />;
    } else if (view.terminal) {
      body = <TerminalPanel {...inputs} />;
    } else {
      const coach = snapshot.engine !== null;
      const part = { view, active };
      const coachButton = coach ? <seams.CoachButton {...part} /> : null;
      const coachBand = coach ? (
        <>
          {active && <seams.RideTools {...part} />}
          <seams.CoachBand {...part} />
        </>
      ) : null;
      // A dialog of a screen that is not in front would hold Escape and the keys.
      const coachNotice = coach && focused ? <seams.CoachNotice {...part} /> : null;
      const shared = {
        ...inputs,
        content: snapshot.engine?.content ?? subject.content,
        ftpWatts: snapshot.engine?.ftpWatts ?? riderFtp,
        actualByTick: snapshot.actualByTick,
        actualVersion: snapshot.actualVersion,
        dispatch,
        coachButton,
        coachBand,
        coachNotice,
      };
      body =
        rideLayoutOf(windowSize.width) === "console" ? (
          <RideConsole {...shared} windowHeight={windowSize.height} focused={focused} />
        ) : (
          <CompactCockpit {...shared} devPanel={null} />
        );
    }

    return (
      <ThemeScopeView
        scope="ride"
        className="ride-screen"
        style={{
          ...fontOf(FontFamily.regular),
          display: "flex",
          flexDirection: "column",
          flex: 1,
          minHeight: 0,
          backgroundColor: colorVar("background"),
          color: colorVar("text"),
        }}
      >
        {body}
      </ThemeScopeView>
    );
  };
}

// The screen of /preflight/[versionId]: a version id that does not parse, the wait for the
// rider store, the catalog and the controller, a controller that could not be made, and the
// checks of a mounted controller for this version and rider-store phase.
import { useEffect, useState, useSyncExternalStore } from "react";
import { ActionButton, Box, CenteredMessage, ThemedText } from "../../components";
import { useNavigator, useRoute } from "../../navigation/navigator-context";
import { MaxContentWidth, Spacing } from "../../theme/tokens";
import { useStrings } from "../../strings";
import { preflightCheck, type PreflightRow } from "../../ride/preflight";
import {
  createPreflightRouteLifecycle,
  parsePreflightVersionId,
} from "../../ride/preflight-control/route-helpers";
import { CheckRow } from "./check-row";
import { GroupStartBanner } from "./group-start-banner";
import { PreflightChecksScreen } from "./checks-screen";
import {
  usePreflightRouteHost,
  type PreflightRouteHost,
  type RoutedPreflightController,
} from "./preflight-route-host";
import { groupStartOf, preflightRouteState } from "./preflight-screen-rules";
import { AppPreflightRouteHost } from "./native-route-host";

const LIBRARY = "/library";

type Activation =
  | { readonly key: string; readonly controller: RoutedPreflightController }
  | { readonly key: string; readonly controller: null };

function InvalidVersion() {
  const texts = useStrings().preflight;
  const navigator = useNavigator();
  const check = preflightCheck("content", "blocked", "invalid-version", "back-to-library");
  const row: PreflightRow = {
    ...check,
    title: texts.checks.content,
    statusLabel: texts.statuses.blocked,
    detail: texts.reasons["invalid-version"],
    actionLabel: texts.actions["back-to-library"],
  };
  return (
    <Box
      style={{
        width: "100%",
        maxWidth: MaxContentWidth,
        alignSelf: "center",
        padding: Spacing.three,
        gap: 12,
      }}
    >
      <ThemedText type="title" header>
        {texts.title}
      </ThemedText>
      <CheckRow row={row} showRecovery primary onRecover={() => navigator.replace(LIBRARY)} />
    </Box>
  );
}

/** Activates a controller per (version, rider-store phase) once loading ends; deactivates it
 * when either changes or the route is left. */
function useRoutedController(host: PreflightRouteHost, versionId: string | null) {
  const loading = useSyncExternalStore(host.subscribe, host.loading, host.loading);
  const phase = useSyncExternalStore(host.subscribe, host.riderPhase, host.riderPhase);
  const [lifecycle] = useState(createPreflightRouteLifecycle);
  const [activation, setActivation] = useState<Activation | null>(null);
  const key = `${versionId ?? ""}\u0000${phase}`;
  useEffect(() => {
    if (versionId === null || loading) return;
    let live = true;
    let deactivate: (() => void) | null = null;
    host.loadControllerFactory().then(
      (factory) => {
        if (!live) return;
        deactivate = lifecycle.activate(
          () => {
            const controller = factory(versionId, phase);
            return {
              async mount() {
                await controller.mount();
                if (live) setActivation({ key, controller });
              },
              detach: () => controller.detach(),
            };
          },
          (made) => {
            if (made === null && live) setActivation({ key, controller: null });
          },
        );
      },
      () => {
        if (live) setActivation({ key, controller: null });
      },
    );
    return () => {
      live = false;
      deactivate?.();
    };
  }, [host, lifecycle, versionId, phase, loading, key]);
  const current = activation?.key === key ? activation : null;
  return { loading, activation: current };
}

function PreflightRoute({ host }: { readonly host: PreflightRouteHost }) {
  const strings = useStrings();
  const navigator = useNavigator();
  const { params } = useRoute();
  const versionId = parsePreflightVersionId(params.versionId);
  const { loading, activation } = useRoutedController(host, versionId);
  const ftpWatts = useSyncExternalStore(host.subscribe, host.ftpWatts, host.ftpWatts);
  const state = preflightRouteState({
    versionId,
    loading,
    controller:
      activation === null ? "none" : activation.controller === null ? "failed" : "mounted",
  });
  switch (state) {
    case "invalid":
      return <InvalidVersion />;
    case "waiting":
      return <CenteredMessage text={strings.loading} />;
    case "unavailable":
      return (
        <CenteredMessage
          text={strings.preflight.sessionUnavailable}
          actions={
            <ActionButton
              text={strings.preflight.actions["back-to-library"]}
              onPress={() => navigator.replace(LIBRARY)}
            />
          }
        />
      );
    case "ready": {
      const start = groupStartOf(params.groupStart, Date.now());
      return (
        <PreflightChecksScreen
          controller={activation!.controller!}
          ftpWatts={ftpWatts}
          banner={start === null ? undefined : <GroupStartBanner start={start} />}
        />
      );
    }
  }
}

function HostedRoute() {
  const host = usePreflightRouteHost();
  return host === null ? null : <PreflightRoute host={host} />;
}

/** The route's screen, over the app's host unless one is given around it. */
export function PreflightScreen() {
  const host = usePreflightRouteHost();
  if (host !== null) return <PreflightRoute host={host} />;
  return (
    <AppPreflightRouteHost>
      <HostedRoute />
    </AppPreflightRouteHost>
  );
}

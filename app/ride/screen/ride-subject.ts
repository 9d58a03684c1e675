// What the ride screen rides: the workout version, its content and texts, and the word that
// says whether there is anything to ride.
import type { RideContent } from "../../../domain/content/ride-content";
import type { EngineState } from "../../../domain/engine";
import type { CatalogState } from "../../catalog";
import { parsePreflightVersionId } from "../preflight-control/route-helpers";

export type ScreenWord = "no-workout" | "not-found" | "ready";

export interface RideSubject {
  readonly versionId: string | null;
  readonly content: RideContent | null;
  readonly name: string | null;
  readonly description: string | null;
  readonly screen: ScreenWord;
}

export interface RideSubjectInput {
  readonly routeVersionId: unknown;
  readonly active: boolean;
  readonly engine: EngineState | null;
  readonly catalog: CatalogState;
}

export function rideSubjectOf(input: RideSubjectInput): RideSubject {
  const routeId = typeof input.routeVersionId === "string" ? input.routeVersionId : null;
  const fromEngine = input.active || routeId === null;
  const versionId = fromEngine ? (input.engine?.content.workoutVersionId ?? routeId) : routeId;
  let catalogContent: RideContent | null = null;
  let name: string | null = null;
  let description: string | null = null;
  const parsed = versionId === null ? null : parsePreflightVersionId(versionId);
  if (input.catalog.kind === "ready" && parsed !== null) {
    const source = input.catalog.source;
    const version = source.getVersion(parsed);
    catalogContent = version?.content ?? null;
    const preview =
      version?.preview ?? source.listPreviews().find((p) => p.versionId === parsed)?.preview;
    name = preview?.name ?? null;
    description = preview?.description ?? null;
  }
  const content = input.active && input.engine !== null ? input.engine.content : catalogContent;
  const screen: ScreenWord =
    versionId === null ? "no-workout" : content === null ? "not-found" : "ready";
  return { versionId, content, name, description, screen };
}

/** The voice coach's summary: null unless the workout has a name or a description. */
export function workoutSummaryOf(
  subject: Pick<RideSubject, "name" | "description">,
): { readonly name: string; readonly description: string } | null {
  if (!subject.name && !subject.description) return null;
  return { name: subject.name ?? "", description: subject.description ?? "" };
}

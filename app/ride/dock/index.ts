// The ride's controls: the dock, the console's shelf and the seekable profile strip.
export {
  SEEK_STEP_SECONDS,
  SEEK_NUDGE_SECONDS,
  seekTickAt,
  clampSeekTick,
  nudgeSeekTick,
} from "./seek-position";
export { labelFor, type CockpitTexts } from "./control-label";
export { dockIsNarrow } from "./dock-geometry";
export type { DispatchIntent } from "./dock-button";
export { ControlDock, type ControlDockProps, type DockView } from "./control-dock";
export { ControlShelf, type ControlShelfProps } from "./control-shelf";
export { ProfileStrip, stripLabel, type ProfileStripProps } from "./profile-strip";

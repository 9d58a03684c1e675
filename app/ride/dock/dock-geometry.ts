// When the dock draws its compact (narrow) form.
export const NARROW_DOCK_WIDTH = 352;
/** The wide console gives the dock half its width less the console's gutters. */
const INLINE_GUTTERS = 64;

export function dockIsNarrow(windowWidth: number, inline: boolean, fontScale: number): boolean {
  const available = inline ? (windowWidth - INLINE_GUTTERS) / 2 : windowWidth;
  return available < NARROW_DOCK_WIDTH * Math.max(1, fontScale);
}

// The window's layout class, following resizes.
import { classifyLayoutWidth, type LayoutClass } from "./layout-rules";
import { useWindowSize } from "./window-metrics";

export function useLayoutClass(): LayoutClass {
  return classifyLayoutWidth(useWindowSize().width);
}

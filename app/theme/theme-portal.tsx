// A portal that keeps the scope it was opened from: the style sheets' custom properties follow
// the DOM, not the React tree, so the portal's root carries the scope marker itself.
import type { ReactNode } from "react";
import { createPortal } from "react-dom";
import { useThemeScope } from "./theme-scope";

export function ThemePortal({
  children,
  container,
}: {
  readonly children?: ReactNode;
  /** Where the portal's content goes; the document's body unless given. */
  readonly container?: Element;
}) {
  const scope = useThemeScope();
  return createPortal(
    <div data-scope={scope} className="v-box">
      {children}
    </div>,
    container ?? document.body,
  );
}

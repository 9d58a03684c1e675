// The scope marker: components inside a "ride" marker draw with the dark tokens. The marker
// element carries data-scope so that the style sheets' custom properties follow it too.
import { createContext, useContext, type CSSProperties, type ReactNode } from "react";
import "./scopes.css";
import { Colors, DEFAULT_THEME_SCOPE, type ThemeColors, type ThemeScope } from "./colors";

export const ThemeScopeContext = createContext<ThemeScope>(DEFAULT_THEME_SCOPE);

export function useThemeScope(): ThemeScope {
  return useContext(ThemeScopeContext);
}

export function useTheme(): ThemeColors {
  return Colors[useThemeScope()];
}

export interface ThemeScopeViewProps {
  readonly scope: ThemeScope;
  readonly children?: ReactNode;
  readonly style?: CSSProperties;
  readonly className?: string;
}

/** Sets a scope for its subtree; portals rendered elsewhere need a marker of their own. */
export function ThemeScopeView({ scope, children, style, className }: ThemeScopeViewProps) {
  return (
    <ThemeScopeContext.Provider value={scope}>
      <div
        data-scope={scope}
        className={["v-box", className].filter(Boolean).join(" ")}
        style={style}
      >
        {children}
      </div>
    </ThemeScopeContext.Provider>
  );
}

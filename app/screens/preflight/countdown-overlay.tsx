// The full-screen countdown before the ride, in the ride's dark scope. Escape dismisses it,
// which cancels the countdown like its button does.
import { useEffect, useRef } from "react";
import { ActionButton, ThemedText, fontOf } from "../../components";
import { ThemeScopeContext } from "../../theme/theme-scope";
import { ThemePortal } from "../../theme/theme-portal";
import { colorVar } from "../../theme/scope-variables";
import { Fills, FontFamily, Spacing } from "../../theme/tokens";
import { useStrings } from "../../strings";

export function CountdownOverlay({
  seconds,
  onCancel,
}: {
  readonly seconds: number;
  readonly onCancel: () => void;
}) {
  const texts = useStrings().preflight;
  const dialog = useRef<HTMLDivElement>(null);
  const cancel = useRef(onCancel);
  cancel.current = onCancel;
  useEffect(() => {
    const element = dialog.current;
    element?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Tab") {
        // The page below is covered: the keyboard stays on the modal's one button.
        event.preventDefault();
        element?.querySelector<HTMLElement>("button, [tabindex='0']")?.focus();
        return;
      }
      if (event.key !== "Escape") return;
      event.preventDefault();
      cancel.current();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);
  return (
    <ThemeScopeContext.Provider value="ride">
      <ThemePortal>
        <div
          ref={dialog}
          role="dialog"
          aria-modal="true"
          aria-label={String(seconds)}
          tabIndex={-1}
          className="v-box"
          style={{
            position: "fixed",
            inset: 0,
            zIndex: 1000,
            alignItems: "center",
            justifyContent: "center",
            gap: Spacing.four,
            backgroundColor: Fills.ride.color,
            backgroundImage: Fills.ride.gradient,
            color: colorVar("text"),
          }}
        >
          <ThemedText
            live="assertive"
            style={{ ...fontOf(FontFamily.extraBold), fontSize: 132, lineHeight: "150px" }}
          >
            {seconds}
          </ThemedText>
          <ActionButton text={texts.cancel} tone="secondary" onPress={onCancel} />
        </div>
      </ThemePortal>
    </ThemeScopeContext.Provider>
  );
}

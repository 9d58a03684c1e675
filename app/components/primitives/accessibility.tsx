// How a component's accessibility inputs reach the DOM: a label is the accessible name, a
// hint the accessible description (a hidden element referred to by id), a header a heading,
// and a live setting a live region.
import { useId } from "react";

export interface Accessibility {
  readonly accessibilityLabel?: string;
  readonly accessibilityHint?: string;
  readonly header?: boolean;
  readonly live?: "polite" | "assertive";
}

export interface AccessibleAttributes {
  readonly "aria-label"?: string;
  readonly "aria-describedby"?: string;
  readonly role?: string;
  readonly "aria-level"?: number;
  readonly "aria-live"?: "polite" | "assertive";
}

export function accessibleAttributes(
  props: Accessibility,
  hintId: string | undefined,
): AccessibleAttributes {
  return {
    ...(props.accessibilityLabel !== undefined && { "aria-label": props.accessibilityLabel }),
    ...(props.accessibilityHint !== undefined && hintId && { "aria-describedby": hintId }),
    ...(props.header && { role: "heading", "aria-level": 2 }),
    ...(props.live && { "aria-live": props.live }),
  };
}

/** The attributes and the hidden description element a hint needs. */
export function useAccessibility(props: Accessibility) {
  const hintId = useId();
  return {
    attributes: accessibleAttributes(props, hintId),
    hint:
      props.accessibilityHint === undefined ? null : (
        <span id={hintId} className="v-visually-hidden">
          {props.accessibilityHint}
        </span>
      ),
  };
}

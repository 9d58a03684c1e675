// The base element: a box with the native flex defaults (column, no shrinking, positioned,
// border-box), which the components' sizes ("basis 46 %, growing") assume.
import type { CSSProperties, ReactNode } from "react";
import { useAccessibility, type Accessibility } from "./accessibility";

export interface BoxProps extends Accessibility {
  readonly children?: ReactNode;
  readonly style?: CSSProperties;
  readonly className?: string;
  readonly id?: string;
  readonly role?: string;
  readonly hidden?: boolean;
  readonly "aria-hidden"?: boolean;
  readonly "data-testid"?: string;
}

export const classes = (...names: (string | false | undefined | null)[]) =>
  names.filter(Boolean).join(" ");

export function Box({
  children,
  style,
  className,
  id,
  role,
  hidden,
  "aria-hidden": ariaHidden,
  "data-testid": testId,
  ...accessibility
}: BoxProps) {
  const { attributes, hint } = useAccessibility(accessibility);
  return (
    <div
      className={classes("v-box", className)}
      style={style}
      id={id}
      hidden={hidden}
      aria-hidden={ariaHidden}
      data-testid={testId}
      {...attributes}
      {...(role !== undefined && { role })}
    >
      {children}
      {hint}
    </div>
  );
}

// A view filled with one colour token of the current scope.
import type { ThemeColorName } from "../theme/colors";
import { colorVar } from "../theme/scope-variables";
import { Box, type BoxProps } from "./primitives/box";

export interface ThemedViewProps extends BoxProps {
  readonly type?: ThemeColorName;
}

export function ThemedView({ type = "background", style, ...rest }: ThemedViewProps) {
  return <Box {...rest} style={{ backgroundColor: colorVar(type), ...style }} />;
}

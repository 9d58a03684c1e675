// A full screen holding one message, centred, with optional heading, picture and actions.
import type { ReactNode } from "react";
import { colorVar } from "../theme/scope-variables";
import { Box } from "./primitives/box";
import { ThemedText } from "./themed-text";

export interface CenteredMessageProps {
  readonly text: string;
  readonly actions?: ReactNode;
  readonly bottomInset?: number;
  readonly illustration?: ReactNode;
  readonly heading?: ReactNode;
}

export function CenteredMessage({
  text,
  actions,
  bottomInset = 0,
  illustration,
  heading,
}: CenteredMessageProps) {
  const type = heading ? "default" : actions ? "subtitle" : "small";
  return (
    <Box style={{ flex: 1, minHeight: 0, backgroundColor: colorVar("background") }}>
      {heading}
      <Box style={{ flex: 1, minHeight: 0, overflowY: "auto" }}>
        <Box
          style={{
            flexGrow: 1,
            alignItems: "center",
            justifyContent: "center",
            gap: 16,
            padding: 24,
            paddingBottom: 24 + bottomInset,
          }}
        >
          {illustration}
          <ThemedText type={type} live="polite" style={{ textAlign: "center", maxWidth: 340 }}>
            {text}
          </ThemedText>
          {actions && <Box style={{ alignItems: "center", gap: 8 }}>{actions}</Box>}
        </Box>
      </Box>
    </Box>
  );
}

// One pre-ride check: title and status on one line, the detail, any extra content, and the
// row's recovery button.
import type { ReactNode } from "react";
import { ActionButton, AppIcon, Box, Surface, ThemedText, fontOf } from "../../components";
import { colorVar } from "../../theme/scope-variables";
import { FontFamily, Spacing } from "../../theme/tokens";
import type { PreflightRow } from "../../ride/preflight";
import { STATUS_LOOKS } from "./preflight-screen-rules";

export interface CheckRowProps {
  readonly row: PreflightRow;
  readonly showRecovery: boolean;
  readonly primary?: boolean;
  readonly onRecover?: () => void;
  readonly children?: ReactNode;
}

export function CheckRow({
  row,
  showRecovery,
  primary = false,
  onRecover,
  children,
}: CheckRowProps) {
  const look = STATUS_LOOKS[row.status];
  return (
    <Surface data-testid={`check-${row.id}`} style={{ gap: Spacing.two, padding: Spacing.three }}>
      <Box style={{ flexDirection: "row", alignItems: "center", gap: Spacing.two }}>
        <ThemedText
          header
          style={{ ...fontOf(FontFamily.bold), fontSize: 17, lineHeight: "22px", flexGrow: 1 }}
        >
          {row.title}
        </ThemedText>
        <Box style={{ flexDirection: "row", alignItems: "center", gap: Spacing.one }}>
          <AppIcon name={look.icon} color={colorVar(look.color)} size={18} />
          <ThemedText type="smallBold" themeColor={look.color} live="polite">
            {row.statusLabel}
          </ThemedText>
        </Box>
      </Box>
      {row.detail !== null && (
        <ThemedText type="small" themeColor="textSecondary">
          {row.detail}
        </ThemedText>
      )}
      {children}
      {showRecovery && row.recovery !== undefined && row.actionLabel !== null && (
        <ActionButton
          text={row.actionLabel}
          tone={primary && row.status === "blocked" ? "primary" : "secondary"}
          onPress={onRecover}
        />
      )}
    </Surface>
  );
}

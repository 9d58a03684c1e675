// A pressable row: icon tile, title with optional detail, and a forward chevron.
import { colorVar } from "../theme/scope-variables";
import { FontFamily } from "../theme/tokens";
import { AppIcon } from "./icons/app-icon";
import type { AppIconName } from "./icons/icon-glyphs";
import { Box } from "./primitives/box";
import { Pressable } from "./primitives/pressable";
import { ThemedText, fontOf } from "./themed-text";

export interface ListItemProps {
  readonly icon: AppIconName;
  readonly title: string;
  readonly detail?: string;
  readonly onPress?: () => void;
}

export function ListItem({ icon, title, detail, onPress }: ListItemProps) {
  return (
    <Pressable
      onPress={onPress}
      style={{
        flexDirection: "row",
        alignItems: "center",
        minHeight: 56,
        paddingTop: 9,
        paddingBottom: 9,
        gap: 12,
      }}
    >
      <Box
        style={{
          width: 40,
          height: 40,
          borderRadius: 14,
          alignItems: "center",
          justifyContent: "center",
          backgroundColor: colorVar("background"),
        }}
      >
        <AppIcon name={icon} color={colorVar("brand")} />
      </Box>
      <Box style={{ flex: 1, minWidth: 0 }}>
        <ThemedText style={{ ...fontOf(FontFamily.semiBold), fontSize: 16, lineHeight: "22px" }}>
          {title}
        </ThemedText>
        {detail !== undefined && (
          <ThemedText type="small" themeColor="textSecondary">
            {detail}
          </ThemedText>
        )}
      </Box>
      <AppIcon name="forward" size={18} color={colorVar("textSecondary")} />
    </Pressable>
  );
}

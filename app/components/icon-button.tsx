// A round icon button, named for assistive technology by its label.
import { colorVar } from "../theme/scope-variables";
import { AppIcon } from "./icons/app-icon";
import type { AppIconName } from "./icons/icon-glyphs";
import { Pressable } from "./primitives/pressable";

export interface IconButtonProps {
  readonly icon: AppIconName;
  readonly label: string;
  readonly onPress?: () => void;
}

export function IconButton({ icon, label, onPress }: IconButtonProps) {
  return (
    <Pressable
      accessibilityLabel={label}
      onPress={onPress}
      style={{
        width: 48,
        height: 48,
        borderRadius: 24,
        alignItems: "center",
        justifyContent: "center",
        backgroundColor: colorVar("backgroundElement"),
      }}
    >
      <AppIcon name={icon} color={colorVar("brand")} />
    </Pressable>
  );
}

// The first target, shown for confirmation before the countdown.
import { ActionButton, Surface, ThemedText, fontOf } from "../../components";
import { colorVar } from "../../theme/scope-variables";
import { FontFamily, Spacing } from "../../theme/tokens";
import { useStrings } from "../../strings";

export function FirstTargetCard({
  text,
  disabled,
  onConfirm,
}: {
  readonly text: string;
  readonly disabled: boolean;
  readonly onConfirm: () => void;
}) {
  const texts = useStrings().preflight;
  return (
    <Surface
      data-testid="first-target"
      style={{
        gap: Spacing.two,
        padding: Spacing.three,
        border: `2px solid ${colorVar("accent")}`,
        width: "100%",
      }}
    >
      <ThemedText style={{ ...fontOf(FontFamily.bold), fontSize: 18, lineHeight: "24px" }}>
        {text}
      </ThemedText>
      <ThemedText type="small" themeColor="textSecondary">
        {texts.surroundings}
      </ThemedText>
      <ActionButton text={texts.confirm} stretch disabled={disabled} onPress={onConfirm} />
    </Surface>
  );
}

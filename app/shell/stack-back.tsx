// The stack header's back button: back when the navigator can go back, else the fallback.
import { AppIcon } from "../components/icons/app-icon";
import { Pressable } from "../components/primitives/pressable";
import { useNavigator } from "../navigation/navigator-context";
import { useStrings } from "../strings";
import { useTheme } from "../theme/theme-scope";

export const STACK_BACK_SIZE = 48;

export function StackBack({ fallback }: { readonly fallback: string }) {
  const navigator = useNavigator();
  const strings = useStrings();
  const theme = useTheme();
  return (
    <Pressable
      accessibilityLabel={strings.back}
      onPress={() => (navigator.canGoBack() ? navigator.back() : navigator.replace(fallback))}
      style={{
        minWidth: STACK_BACK_SIZE,
        minHeight: STACK_BACK_SIZE,
        alignItems: "center",
        justifyContent: "center",
      }}
    >
      <AppIcon name="back" size={26} color={theme.text} />
    </Pressable>
  );
}

/** The header's back button; whether the navigator can go back is asked on press. */
export function renderStackBack(fallback: string, _canGoBack?: boolean) {
  return <StackBack fallback={fallback} />;
}

// The navigation theme: the router's colours taken from the default "brisa" scope. The shell
// sets no scope of its own, so screens draw in "brisa" unless they set another.
import { Colors } from "../theme/colors";

export const NAVIGATION_THEME = Object.freeze({
  dark: false,
  colors: Object.freeze({
    background: Colors.brisa.background,
    card: Colors.brisa.background,
    border: Colors.brisa.border,
    primary: Colors.brisa.brand,
    text: Colors.brisa.text,
  }),
});

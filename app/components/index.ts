import "./components.css";

export { AppIcon, type AppIconProps } from "./icons/app-icon";
export { APP_ICON_NAMES, ICON_GLYPHS, iconCodePoints, type AppIconName } from "./icons/icon-glyphs";
export { Box, type BoxProps } from "./primitives/box";
export { Pressable, type PressableProps } from "./primitives/pressable";
export { Announcer, announce } from "./primitives/announcer";
export { fitScale, useFitText } from "./primitives/fit-text";
export { ThemedText, TEXT_TYPES, type TextType } from "./themed-text";
export { ThemedView } from "./themed-view";
export { Surface, Section, Card, Row, NoticeHeading, Contours } from "./surfaces";
export { CenteredMessage } from "./centered-message";
export { ActionButton, type ButtonTone, type ButtonDensity } from "./action-button";
export { Choice, Segments, type ChoiceKind } from "./choice";
export { IconButton } from "./icon-button";
export { ListItem } from "./list-item";
export { TextField, Field, type TextInputSettings } from "./fields";
export {
  ProfileBars,
  ZoneDot,
  StatGrid,
  Profile,
  Meter,
  type StatFigure,
  type ProfileBar,
} from "./charts";
export { PinnedActions, PinnedAction, usePinnedActionsInset } from "./pinned-actions";
export { Sierra, MountainPass, SummitBadge, BrandCover } from "./brand-art";
export { fontOf } from "./themed-text";
export { PRODUCT_NAME } from "./brand-art";
export {
  statGridStacks,
  inlineFieldTakesRow,
  meterFraction,
  pinnedActionsInset,
  profileBarsGeometry,
  profileGeometry,
} from "./layout-geometry";

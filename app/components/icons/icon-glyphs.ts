// The icon set: each name draws one glyph of the Material Symbols font, addressed by code
// point rather than by ligature word (the shipped font is cut down to these code points).

export const ICON_GLYPHS = Object.freeze({
  expand: { glyph: "expand_more", codePoint: 0xe5cf },
  collapse: { glyph: "expand_less", codePoint: 0xe5ce },
  home: { glyph: "home", codePoint: 0xe88a },
  library: { glyph: "grid_view", codePoint: 0xe9b0 },
  ride: { glyph: "bolt", codePoint: 0xea0b },
  profile: { glyph: "person", codePoint: 0xe7fd },
  search: { glyph: "search", codePoint: 0xe8b6 },
  filters: { glyph: "tune", codePoint: 0xe429 },
  check: { glyph: "check", codePoint: 0xe5ca },
  warning: { glyph: "warning", codePoint: 0xe002 },
  blocked: { glyph: "error", codePoint: 0xe000 },
  info: { glyph: "info", codePoint: 0xe88e },
  pending: { glyph: "schedule", codePoint: 0xe192 },
  history: { glyph: "history", codePoint: 0xe28e },
  close: { glyph: "close", codePoint: 0xe14c },
  calendar: { glyph: "calendar_month", codePoint: 0xebcc },
  plan: { glyph: "flag", codePoint: 0xe153 },
  progress: { glyph: "show_chart", codePoint: 0xe6e1 },
  // star and star_outline are one glyph; favorite is told apart by the FILL axis.
  favorite: { glyph: "star", codePoint: 0xe838 },
  saveStar: { glyph: "star_outline", codePoint: 0xe838 },
  trophy: { glyph: "emoji_events", codePoint: 0xe71a },
  edit: { glyph: "edit", codePoint: 0xe150 },
  refresh: { glyph: "refresh", codePoint: 0xe5d5 },
  route: { glyph: "landscape", codePoint: 0xe3f7 },
  group: { glyph: "group", codePoint: 0xe7ef },
  exchange: { glyph: "swap_horiz", codePoint: 0xe8d4 },
  forward: { glyph: "chevron_right", codePoint: 0xe409 },
  back: { glyph: "chevron_left", codePoint: 0xe408 },
  rest: { glyph: "bedtime", codePoint: 0xe1f9 },
  bike: { glyph: "directions_bike", codePoint: 0xe52f },
  pause: { glyph: "pause", codePoint: 0xe034 },
  play: { glyph: "play_arrow", codePoint: 0xe037 },
  previous: { glyph: "skip_previous", codePoint: 0xe045 },
  next: { glyph: "skip_next", codePoint: 0xe044 },
  minus: { glyph: "remove", codePoint: 0xe15b },
  plus: { glyph: "add", codePoint: 0xe145 },
  up: { glyph: "arrow_upward", codePoint: 0xe5d8 },
  down: { glyph: "arrow_downward", codePoint: 0xe5db },
  message: { glyph: "chat_bubble", codePoint: 0xe0ca },
  mic: { glyph: "mic", codePoint: 0xe029 },
  stop: { glyph: "stop", codePoint: 0xe047 },
} as const satisfies Record<string, { glyph: string; codePoint: number }>);

export type AppIconName = keyof typeof ICON_GLYPHS;

export const APP_ICON_NAMES = Object.freeze(Object.keys(ICON_GLYPHS) as AppIconName[]);

/** Icons drawn with the FILL axis at 1. */
export const FILLED_ICONS: ReadonlySet<AppIconName> = new Set<AppIconName>(["favorite"]);

/** Every code point the shipped icon font must hold, ascending, without repeats. */
export function iconCodePoints(): readonly number[] {
  return [...new Set(Object.values(ICON_GLYPHS).map((entry) => entry.codePoint))].sort(
    (a, b) => a - b,
  );
}

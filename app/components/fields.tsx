// Text entry: the plain text field, and the labelled field that can sit several to a row.
import { useId, type InputHTMLAttributes, type TextareaHTMLAttributes } from "react";
import { FONT_SCALE, useWindowSize } from "../theme/window-metrics";
import { FontFamily } from "../theme/tokens";
import { inlineFieldTakesRow } from "./layout-geometry";
import { Box } from "./primitives/box";
import { ThemedText, fontOf } from "./themed-text";

type InputSettings = Omit<InputHTMLAttributes<HTMLInputElement>, "style" | "className"> & {
  readonly multiline?: false;
};
type AreaSettings = Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, "style" | "className"> & {
  readonly multiline: true;
};
export type TextInputSettings = InputSettings | AreaSettings;

function Input({ settings, style }: { settings: TextInputSettings; style: React.CSSProperties }) {
  if (settings.multiline) {
    const { multiline: _multiline, ...area } = settings;
    return <textarea {...area} className="v-input" style={style} />;
  }
  const { multiline: _multiline, ...input } = settings;
  return <input type="text" {...input} className="v-input" style={style} />;
}

export function TextField(settings: TextInputSettings) {
  return (
    <Input
      settings={settings}
      style={{
        minHeight: 48,
        borderRadius: 14,
        ...fontOf(FontFamily.regular),
        fontSize: 18,
        padding: "8px 16px",
        width: "100%",
      }}
    />
  );
}

export interface FieldProps {
  readonly label: string;
  readonly inline?: boolean;
  readonly settings: TextInputSettings;
}

export function Field({ label, inline = false, settings }: FieldProps) {
  const id = useId();
  const { width } = useWindowSize();
  const wholeRow = inline && inlineFieldTakesRow(width, FONT_SCALE);
  const multiline = settings.multiline === true;
  return (
    <Box
      data-testid="field"
      style={{
        gap: 6,
        ...(inline && { flexBasis: 80, flexGrow: 1 }),
        ...(wholeRow && {
          flexBasis: "100%",
          flexDirection: "row",
          alignItems: "center",
          justifyContent: "space-between",
        }),
      }}
    >
      <label htmlFor={id} style={{ display: "contents" }}>
        <ThemedText type="smallBold">{label}</ThemedText>
      </label>
      <Input
        settings={{ ...settings, id }}
        style={{
          ...fontOf(FontFamily.regular),
          fontSize: 16,
          borderRadius: 12,
          padding: 10,
          minHeight: multiline ? 96 : 48,
          verticalAlign: multiline ? "top" : undefined,
          width: wholeRow ? "42%" : "100%",
        }}
      />
    </Box>
  );
}

// The page shell as the app starts it: fonts first, then text in every family and an icon.
import { createRoot } from "react-dom/client";
import { AppIcon, ThemedText } from "../../../app/components";
import { documentFontRegistry, loadFontFaces } from "../../../app/theme";
import { markPainted } from "./painted";

void loadFontFaces(documentFontRegistry(document)).then(() => {
  createRoot(document.getElementById("root")!).render(
    <>
      <ThemedText type="title">Velandro</ThemedText>
      <ThemedText type="subtitle">Antes de empezar</ThemedText>
      <ThemedText type="smallBold">Z3 Tempo</ThemedText>
      <ThemedText>Rodada</ThemedText>
      <AppIcon name="favorite" />
    </>,
  );
  markPainted();
});

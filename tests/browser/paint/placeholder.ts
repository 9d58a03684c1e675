// The page before the theme: the product name in the browser's default font.
import { markPainted } from "./painted";

document.getElementById("root")!.innerHTML = "<h1>Velandro</h1>";
markPainted();

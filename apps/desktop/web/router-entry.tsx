// The application's entry into the root element. Until the navigation shell exists it renders
// the product name only.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { nativeIdentity } from "../../../app/config/identity";

export function renderApplication(root: HTMLElement): void {
  createRoot(root).render(
    <StrictMode>
      <h1>{nativeIdentity().name}</h1>
    </StrictMode>,
  );
}

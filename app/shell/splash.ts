// The start-up splash: a cover over the page from load until the shell is ready, then faded
// out and removed. It never hides by itself.
export interface Splash {
  /** Puts the cover up; until `hide`, it stays. */
  preventAutoHide(): void;
  hide(): void;
}

export const SPLASH_FADE_MS = 200;

export function createDocumentSplash(document: Document): Splash {
  let cover: HTMLElement | null = null;
  return {
    preventAutoHide() {
      if (cover) return;
      cover = document.createElement("div");
      cover.className = "v-splash";
      cover.setAttribute("aria-hidden", "true");
      document.body.appendChild(cover);
    },
    hide() {
      const fading = cover;
      if (!fading) return;
      cover = null;
      fading.classList.add("v-splash-hiding");
      document.defaultView?.setTimeout(() => fading.remove(), SPLASH_FADE_MS);
    },
  };
}

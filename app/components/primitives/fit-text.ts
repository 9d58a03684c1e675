// Shrinking a one-line text to fit its box, down to a smallest scale.
import { useLayoutEffect, type RefObject } from "react";

/** The scale that makes a text of a natural width fit the available one, within [min, 1]. */
export function fitScale(naturalWidth: number, availableWidth: number, minScale: number): number {
  if (naturalWidth <= 0 || naturalWidth <= availableWidth) return 1;
  return Math.max(minScale, availableWidth / naturalWidth);
}

/** Keeps the element's font size scaled so its text fits on one line, refitting on resize. */
export function useFitText(
  ref: RefObject<HTMLElement | null>,
  fontSize: number,
  minScale: number,
  text: unknown,
): void {
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const fit = () => {
      element.style.fontSize = `${fontSize}px`;
      const scale = fitScale(element.scrollWidth, element.clientWidth, minScale);
      if (scale < 1) element.style.fontSize = `${fontSize * scale}px`;
    };
    fit();
    const observer = new ResizeObserver(fit);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, fontSize, minScale, text]);
}

// Marks the first frame painted after the page's content is in place.
export function markPainted(): void {
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      (window as unknown as { __paintedAt: number }).__paintedAt = performance.now();
    }),
  );
}

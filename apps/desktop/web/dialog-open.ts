// Whether the document shows a modal or a dialog: the back key and the tab shortcuts then
// leave the keyboard to it.
export function dialogOpen(document: Document): boolean {
  return document.querySelector('[aria-modal="true"], [role="dialog"]') !== null;
}

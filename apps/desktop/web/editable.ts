// Whether a key event's target takes text, so keyboard shortcuts leave it alone.

const TEXT_TAGS = new Set(["INPUT", "TEXTAREA", "SELECT"]);

function isElement(target: unknown): target is Element {
  return (
    typeof target === "object" &&
    target !== null &&
    (target as Node).nodeType === 1 &&
    typeof (target as Element).getAttribute === "function"
  );
}

export function editable(target: EventTarget | null | undefined): boolean {
  for (let node: unknown = target; isElement(node); node = node.parentElement) {
    if (TEXT_TAGS.has(node.tagName.toUpperCase())) return true;
    if (node.getAttribute("contenteditable") === "true") return true;
  }
  return false;
}

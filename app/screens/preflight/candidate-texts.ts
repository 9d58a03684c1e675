// The texts of the candidate buttons: two devices with the same name must not read the same.
// One counter per label, kept across that label's candidates, so "X", "X", "X (2)" read
// "X", "X (3)", "X (2)": the second X skips the text the third device already owns.
export function candidateTexts(labels: readonly string[]): readonly string[] {
  const everyLabel = new Set(labels);
  const used = new Set<string>();
  const counters = new Map<string, number>();
  return labels.map((label) => {
    let counter = counters.get(label) ?? 1;
    let text = label;
    while (used.has(text) || (text !== label && everyLabel.has(text))) {
      counter += 1;
      text = `${label} (${counter})`;
    }
    counters.set(label, counter);
    used.add(text);
    return text;
  });
}

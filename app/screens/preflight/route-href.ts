// A navigation target as the navigator's href: bracketed segments filled from the parameters,
// the remaining parameters as the query.
export interface RouteHref {
  readonly pathname: string;
  readonly params?: Readonly<Record<string, string>>;
}

export function hrefOf(href: RouteHref): string {
  let path = href.pathname;
  const rest = new URLSearchParams();
  for (const [name, value] of Object.entries(href.params ?? {})) {
    const slot = `[${name}]`;
    if (path.includes(slot)) path = path.replace(slot, encodeURIComponent(value));
    else rest.set(name, value);
  }
  const query = rest.toString();
  return query === "" ? path : `${path}?${query}`;
}

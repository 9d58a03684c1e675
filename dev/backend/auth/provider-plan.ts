// What a browser sign-in with a provider does here, where no provider is asked: the account it
// lands in (per provider, set by tests) or a scripted refusal, which the authorize redirect
// carries back to the callback as `error`, `error_code` and `error_description`.
import type { Provider } from "./accounts";

export interface ProviderRefusal {
  readonly error: string;
  readonly errorCode: string | null;
  readonly errorDescription: string | null;
}

export class ProviderPlan {
  private readonly emails = new Map<Provider, string>();
  private refusals: ProviderRefusal[] = [];

  constructor(private readonly defaultDomain: string) {}

  setEmail(provider: Provider, email: string): void {
    this.emails.set(provider, email.toLowerCase());
  }

  emailFor(provider: Provider): string {
    return this.emails.get(provider) ?? `${provider}.rider@${this.defaultDomain}`;
  }

  /** The next authorize redirects with this refusal instead of a code. */
  refuseNext(refusal: ProviderRefusal): void {
    this.refusals.push(refusal);
  }

  takeRefusal(): ProviderRefusal | null {
    return this.refusals.shift() ?? null;
  }

  reset(): void {
    this.emails.clear();
    this.refusals = [];
  }
}

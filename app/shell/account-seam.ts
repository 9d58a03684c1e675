// What the shell needs of the account: whether an account deletion is in progress (the
// shortcuts are off meanwhile), and the gate that decides what the tabs give way to. The
// account store and its gate plug in here; until then there is no deletion and the gate lets
// the tabs through.
import type { ReactNode } from "react";

export interface AccountDeletionSource {
  subscribe(listener: () => void): () => void;
  deleting(): boolean;
}

export const NO_ACCOUNT_DELETION: AccountDeletionSource = Object.freeze({
  subscribe: () => () => {},
  deleting: () => false,
});

export interface AccountGateProps {
  readonly children: ReactNode;
  /** Called when the gate stops showing the tabs (sign-out or another account). */
  readonly onLeaveTabs: () => void;
}

export type AccountGate = (props: AccountGateProps) => ReactNode;

/** Shows the tabs, always. */
export const OpenAccountGate: AccountGate = ({ children }) => children;

// The issues every FIT operation answers instead of throwing.
import { err, issue, type Err, type Ok } from "../domain/validation/result";

export const FIT_ISSUE_CODES = Object.freeze([
  "type",
  "range",
  "order",
  "state",
  "timer-stopped",
  "record-outside-timer",
  "checksum",
  "integrity",
  "consistency",
  "privacy",
  "sdk",
] as const);

export type FitIssueCode = (typeof FIT_ISSUE_CODES)[number];

export interface FitIssue {
  readonly path: string;
  readonly code: FitIssueCode;
  readonly message: string;
}

export interface FitErr extends Err {
  readonly issues: readonly [FitIssue];
}

export type FitResult<T> = Ok<T> | FitErr;

/** A refusal carrying exactly one issue. */
export function refuse(path: string, code: FitIssueCode, message: string): FitErr {
  return err([issue(path, code, message) as FitIssue]) as FitErr;
}

// The target a resume or ERG-on confirmation must quote belongs to the trainer commands, which
// install their rule here; until one is installed the cockpit knows no confirmation target, and
// the confirm controls stay disabled.
import type { EngineState } from "../../../domain/engine";

export type ConfirmationTargetRule = (engine: EngineState) => number;

let installed: ConfirmationTargetRule | null = null;

export function installConfirmationTargetRule(rule: ConfirmationTargetRule | null): void {
  installed = rule;
}

export function confirmationTargetOf(engine: EngineState | null): number | null {
  return engine === null || installed === null ? null : installed(engine);
}

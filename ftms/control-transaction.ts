// One control-point request at a time: an immutable machine that pairs a request with its answer.
import {
  MAX_REQUEST_OPCODE,
  type ControlOutcome,
  type ControlPointIndication,
} from "./control-point";
import { fail, ok, type Result } from "./result";

export interface Completion {
  readonly machine: IdleMachine;
  readonly outcome: ControlOutcome;
}

interface MachineOps {
  begin(opcode: number): Result<AwaitingMachine>;
  indication(indication: ControlPointIndication): Result<Completion>;
  timeout(): Result<Completion>;
  reset(): IdleMachine;
}

export interface IdleMachine extends MachineOps {
  readonly state: "idle";
}

export interface AwaitingMachine extends MachineOps {
  readonly state: "awaiting-indication";
  readonly pendingOpcode: number;
}

export type ControlPointTransactionMachine = IdleMachine | AwaitingMachine;

const IDLE: IdleMachine = Object.freeze({
  state: "idle" as const,
  begin(opcode: number): Result<AwaitingMachine> {
    if (!Number.isInteger(opcode) || opcode < 0 || opcode > MAX_REQUEST_OPCODE) {
      return fail("$.opcode", "reserved", "unknown control point request opcode");
    }
    return ok(awaiting(opcode));
  },
  indication(): Result<Completion> {
    return fail("$.state", "state", "cannot accept an indication while idle");
  },
  timeout(): Result<Completion> {
    return fail("$.state", "state", "cannot time out while idle");
  },
  reset: () => IDLE,
});

function awaiting(pendingOpcode: number): AwaitingMachine {
  return Object.freeze({
    state: "awaiting-indication" as const,
    pendingOpcode,
    begin(): Result<AwaitingMachine> {
      return fail("$.state", "state", "a control point transaction is already awaiting indication");
    },
    indication(indication: ControlPointIndication): Result<Completion> {
      if (indication.requestOpcode !== pendingOpcode) {
        return fail(
          "$.state",
          "state",
          "control point indication does not match the pending request opcode",
        );
      }
      return ok({
        machine: IDLE,
        outcome: {
          kind: "indication",
          requestOpcode: indication.requestOpcode,
          result: indication.result,
        },
      });
    },
    timeout(): Result<Completion> {
      return ok({ machine: IDLE, outcome: { kind: "timeout", requestOpcode: pendingOpcode } });
    },
    reset: () => IDLE,
  });
}

export function createControlPointTransactionMachine(): IdleMachine {
  return IDLE;
}

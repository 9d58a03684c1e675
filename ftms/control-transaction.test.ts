import { describe, expect, it } from "vitest";
import { createControlPointTransactionMachine, type AwaitingMachine } from "./index";

const state = (message: string) => ({
  ok: false,
  issues: [{ path: "$.state", code: "state", message }],
});

function awaiting(opcode: number): AwaitingMachine {
  const begun = createControlPointTransactionMachine().begin(opcode);
  if (!begun.ok) throw new Error("begin refused");
  return begun.value;
}

describe("control point transaction machine", () => {
  it("starts idle", () => {
    expect(createControlPointTransactionMachine().state).toBe("idle");
  });

  it.each([0, 5, 17, 20])("idle begin(%s) awaits that opcode", (opcode) => {
    expect(awaiting(opcode)).toMatchObject({ state: "awaiting-indication", pendingOpcode: opcode });
  });

  it.each([-1, 21, 2.5, Number.NaN, 128])("idle begin(%s) is refused", (opcode) => {
    expect(createControlPointTransactionMachine().begin(opcode)).toEqual({
      ok: false,
      issues: [
        { path: "$.opcode", code: "reserved", message: "unknown control point request opcode" },
      ],
    });
  });

  it("idle refuses indications and time-outs, and resets to idle", () => {
    const idle = createControlPointTransactionMachine();
    expect(idle.indication({ requestOpcode: 5, result: "success" })).toEqual(
      state("cannot accept an indication while idle"),
    );
    expect(idle.timeout()).toEqual(state("cannot time out while idle"));
    expect(idle.reset().state).toBe("idle");
  });

  it("awaiting refuses a second begin", () => {
    expect(awaiting(5).begin(7)).toEqual(
      state("a control point transaction is already awaiting indication"),
    );
  });

  it("awaiting refuses an indication for another opcode and keeps waiting", () => {
    const machine = awaiting(5);
    expect(machine.indication({ requestOpcode: 7, result: "success" })).toEqual(
      state("control point indication does not match the pending request opcode"),
    );
    expect(machine.pendingOpcode).toBe(5);
  });

  it.each(["success", "control-not-permitted", "operation-failed"] as const)(
    "a matching %s indication completes and returns to idle",
    (result) => {
      const done = awaiting(5).indication({ requestOpcode: 5, result });
      expect(done.ok).toBe(true);
      if (!done.ok) return;
      expect(done.value.machine.state).toBe("idle");
      expect(done.value.outcome).toEqual({ kind: "indication", requestOpcode: 5, result });
    },
  );

  it("a time-out completes with the timeout outcome", () => {
    const done = awaiting(17).timeout();
    expect(done.ok && done.value.outcome).toEqual({ kind: "timeout", requestOpcode: 17 });
    expect(done.ok && done.value.machine.state).toBe("idle");
  });

  it("reset abandons a pending request", () => {
    const machine = awaiting(5);
    expect(machine.reset().state).toBe("idle");
    expect(machine.state).toBe("awaiting-indication");
  });
});

// A scripted bridge for adapter tests: it records every invoke and answers from a handler.
import type { Channel, CommandArgs, HostBridge } from "../host/bridge";

export interface FakeBridge extends HostBridge {
  readonly calls: { command: string; args: CommandArgs }[];
  readonly channels: Channel<unknown>[];
}

export function fakeBridge(
  answer: (command: string, args: CommandArgs) => Promise<unknown> = async () => null,
): FakeBridge {
  const calls: { command: string; args: CommandArgs }[] = [];
  const channels: Channel<unknown>[] = [];
  return {
    calls,
    channels,
    invoke(command, args = {}) {
      calls.push({ command, args });
      return answer(command, args);
    },
    createChannel<T>() {
      const id = channels.length + 1;
      const channel: Channel<T> = {
        id,
        onmessage: null,
        toJSON: () => ({ __channel: id }),
        close: () => {
          channel.onmessage = null;
        },
      };
      channels.push(channel as Channel<unknown>);
      return channel;
    },
  };
}

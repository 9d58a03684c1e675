// One promise chain per partition, and one for all opens: a task starts only once the previous
// one has settled, and a rejected task never stops the chain. An open waits on each partition's
// chain while it recovers that partition, so a partition task must never wait for an open.
const partitionChains = new Map<string, Promise<unknown>>();
let openChain: Promise<unknown> = Promise.resolve();

const settle = () => undefined;

export function serializePartitionTask<T>(partitionId: string, task: () => Promise<T>): Promise<T> {
  const previous = partitionChains.get(partitionId) ?? Promise.resolve();
  const run = previous.then(task);
  partitionChains.set(partitionId, run.then(settle, settle));
  return run;
}

export function serializeOpenTask<T>(task: () => Promise<T>): Promise<T> {
  const run = openChain.then(task);
  openChain = run.then(settle, settle);
  return run;
}

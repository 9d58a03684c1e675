// Wiping the machine's rider data: the ride session lets go first (whatever it answers), the
// cockpit forgets what it showed, then the data goes.
export interface ErasePorts<T> {
  readonly releaseRide: () => Promise<unknown>;
  readonly resetCockpit: () => void;
  readonly eraseData: () => Promise<T>;
}

export async function erasePhone<T>({
  releaseRide,
  resetCockpit,
  eraseData,
}: ErasePorts<T>): Promise<T> {
  try {
    await releaseRide();
  } catch {
    // a ride that cannot be released is erased with the rest
  }
  resetCockpit();
  return eraseData();
}

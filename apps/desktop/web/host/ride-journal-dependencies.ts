// The ride journal's ports inside the desktop web view: the partition it records into, the host
// file store, the web view's cryptographic random source, the wall clock and the build's release.
import type { LocalFileSystem } from "../../../../domain/documents/local-file-system";
import type { JournalRelease, RideJournalDependencies } from "../../../../domain/journal/index";
import { APP_VERSION } from "../../../../app/config/identity";
import { getRuntimeConfig } from "../../../../app/config/runtime-config";
import { createExpoRandomBytes } from "./local-store-dependencies";

/** The configuration names no runtime version of its own, so it is the application version. */
export function currentJournalRelease(): JournalRelease {
  const config = getRuntimeConfig();
  return {
    variant: config.variant,
    releaseChannel: config.releaseChannel,
    appVersion: APP_VERSION,
    runtimeVersion: APP_VERSION,
  };
}

export function createNativeRideJournalDependencies(
  partition: RideJournalDependencies["partition"],
  fileSystem: LocalFileSystem,
): RideJournalDependencies {
  return {
    partition,
    fileSystem,
    random: createExpoRandomBytes(globalThis.crypto),
    clock: { nowMs: () => Date.now() },
    release: currentJournalRelease(),
  };
}

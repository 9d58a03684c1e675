// Decodes a file three independent ways and fails the test unless all three accept it:
// the FIT library with its integrity check, fit-file-parser without forcing, and our own bytes.
import { Decoder, Stream } from "@garmin/fitsdk";
import FitParser from "fit-file-parser";
import { expect } from "vitest";
import { framingProblems } from "./fit-bytes";

export interface SdkMessage {
  readonly mesgNum: number;
  readonly fields: Record<string, unknown>;
}

export interface SoundFit {
  readonly sdk: readonly SdkMessage[];
  readonly parser: Awaited<ReturnType<FitParser["parseAsync"]>>;
}

export async function expectSoundFit(bytes: Uint8Array): Promise<SoundFit> {
  expect(framingProblems(bytes)).toEqual([]);
  const decoder = new Decoder(Stream.fromByteArray(bytes));
  expect(decoder.checkIntegrity()).toBe(true);
  const sdk: SdkMessage[] = [];
  const read = decoder.read({
    includeUnknownData: true,
    mergeHeartRates: false,
    mesgListener: (mesgNum: number, fields: unknown) =>
      sdk.push({ mesgNum, fields: fields as Record<string, unknown> }),
  });
  expect(read.errors).toEqual([]);
  const parser = await new FitParser({ force: false, strict: true, mode: "list" }).parseAsync(
    Buffer.from(bytes),
  );
  return { sdk, parser };
}

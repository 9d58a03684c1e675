// Stored objects of every bucket as files of the data folder: objects/<bucket>/<key>. Keys are
// checked segment by segment so no key can leave its bucket's folder.
import { randomUUID } from "node:crypto";
import { mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";

const SEGMENT = /^[A-Za-z0-9._-]{1,255}$/;

export function isSafeObjectKey(key: string): boolean {
  const segments = key.split("/");
  return (
    segments.length <= 16 &&
    segments.every((segment) => SEGMENT.test(segment) && segment !== "." && segment !== "..")
  );
}

export class ObjectStore {
  constructor(private readonly folder: string) {}

  private path(bucket: string, key: string): string {
    if (!SEGMENT.test(bucket) || !isSafeObjectKey(key)) throw new Error("unsafe object key");
    return join(this.folder, bucket, key);
  }

  /** Writes a new object; answers false when one is already there. */
  async create(
    bucket: string,
    key: string,
    bytes: Buffer,
  ): Promise<{ created: boolean; id: string }> {
    const path = this.path(bucket, key);
    await mkdir(dirname(path), { recursive: true });
    try {
      await writeFile(path, bytes, { flag: "wx", mode: 0o600 });
      return { created: true, id: randomUUID() };
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code === "EEXIST") return { created: false, id: "" };
      throw error;
    }
  }

  async read(bucket: string, key: string): Promise<Buffer | null> {
    try {
      return await readFile(this.path(bucket, key));
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code === "ENOENT") return null;
      throw error;
    }
  }

  /** Answers whether it was there. */
  async remove(bucket: string, key: string): Promise<boolean> {
    const there = (await this.read(bucket, key)) !== null;
    await rm(this.path(bucket, key), { force: true });
    return there;
  }
}

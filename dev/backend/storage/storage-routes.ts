// Storage under /storage/v1/object/: upload without overwrite, authenticated download and removal
// by prefixes, for the buckets registered with their access rule. An unknown bucket answers as the
// hosted service does.
import { STORAGE_AUTHENTICATED_PATH, STORAGE_OBJECT_PATH } from "../../../app/backend/service";
import { resolveCaller } from "../http/caller";
import { isRecord, jsonReply, parseJsonBody, type Reply, type Route } from "../http/exchange";
import { isSafeObjectKey, type ObjectStore } from "./object-store";

export interface BucketRule {
  /** Whether the account may create, read and remove the object at `key`. */
  readonly allows: (accountId: string, key: string) => boolean;
  readonly maxBytes: number;
}

export interface StorageDependencies {
  readonly buckets: ReadonlyMap<string, BucketRule>;
  readonly objects: ObjectStore;
  readonly jwtSecret: string;
  readonly publishableKey: string;
  readonly nowSeconds: () => number;
}

export function storageError(status: number, error: string, message: string): Reply {
  return jsonReply(status, { statusCode: String(status), error, message });
}

export function createStorageRoutes(deps: StorageDependencies): Route {
  return async (exchange) => {
    const objectPrefix = `${STORAGE_OBJECT_PATH}/`;
    if (!exchange.path.startsWith(objectPrefix) && exchange.path !== STORAGE_OBJECT_PATH)
      return null;
    const authenticatedPrefix = `${STORAGE_AUTHENTICATED_PATH}/`;
    const rest = exchange.path.startsWith(authenticatedPrefix)
      ? exchange.path.slice(authenticatedPrefix.length)
      : exchange.path.slice(objectPrefix.length);
    const slash = rest.indexOf("/");
    const bucketName = slash < 0 ? rest : rest.slice(0, slash);
    const key = slash < 0 ? "" : rest.slice(slash + 1);
    const bucket = deps.buckets.get(bucketName);
    if (bucket === undefined) return storageError(400, "Bucket not found", "Bucket not found");
    const caller = resolveCaller(exchange, deps.jwtSecret, deps.publishableKey, deps.nowSeconds());
    if (caller.kind !== "user") return storageError(401, "Unauthorized", "Invalid JWT");
    const accountId = caller.claims.sub;

    if (exchange.method === "DELETE" && key === "") {
      const body = parseJsonBody(exchange);
      const prefixes = body.ok && isRecord(body.value) ? body.value.prefixes : undefined;
      if (!Array.isArray(prefixes) || !prefixes.every((p): p is string => typeof p === "string")) {
        return storageError(400, "invalid_request", "prefixes must be a list of object names");
      }
      const removed: { name: string; bucket_id: string }[] = [];
      for (const name of prefixes) {
        if (!isSafeObjectKey(name) || !bucket.allows(accountId, name)) continue;
        if (await deps.objects.remove(bucketName, name))
          removed.push({ name, bucket_id: bucketName });
      }
      return jsonReply(200, removed);
    }
    if (!isSafeObjectKey(key)) return storageError(400, "InvalidKey", `Invalid key: ${key}`);
    if (!bucket.allows(accountId, key)) {
      return storageError(403, "Unauthorized", "new row violates row-level security policy");
    }
    if (exchange.method === "POST") {
      if (exchange.body.length > bucket.maxBytes) {
        return storageError(
          413,
          "Payload too large",
          "The object exceeded the maximum allowed size",
        );
      }
      const stored = await deps.objects.create(bucketName, key, exchange.body);
      if (!stored.created) return storageError(409, "Duplicate", "The resource already exists");
      return jsonReply(200, { Key: `${bucketName}/${key}`, Id: stored.id });
    }
    if (exchange.method === "GET") {
      const bytes = await deps.objects.read(bucketName, key);
      if (bytes === null) return storageError(404, "not_found", "Object not found");
      return { status: 200, headers: { "content-type": "application/octet-stream" }, body: bytes };
    }
    return storageError(405, "method_not_allowed", "Method not allowed");
  };
}

// The catalog's row reads over the account's backend client.
import type { CatalogBackendClient } from "../../../../app/catalog/download-session";
import type { BackendClient } from "./backend-client";

export function catalogRowsOf(client: BackendClient): CatalogBackendClient {
  return {
    async readRows(request) {
      const answer = await client
        .schema(request.schema)
        .from(request.table)
        .select(request.columns)
        .eq("workout_version_id", request.workoutVersionId)
        .abortSignal(request.signal);
      if (answer.error) throw new Error("Catalog rows unavailable");
      return answer.data;
    },
  };
}

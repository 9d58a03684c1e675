#pragma once

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "platform/volume_info.hpp"
#include "store/store.hpp"
#include "store/store_request.hpp"

namespace velandro {

// Runs one request as one transaction under the store's lock: committed whole on success,
// rolled back whole on any failure. A poisoned lock answers "storage" without touching the
// database; an exception inside the request poisons the lock.
Result<nlohmann::json> execute_store_request(Store& store, const StoreRequest& request,
                                             VolumeInfo& volume);

}  // namespace velandro

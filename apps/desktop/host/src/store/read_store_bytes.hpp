#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "store/store.hpp"

namespace velandro {

// The bytes of the binary file at `path`, read under the store's lock outside any explicit
// transaction (for saving a ride file elsewhere). "invalid" for a malformed path; "storage" for
// a poisoned lock, no binary file at the path, or any database error.
Result<std::vector<std::uint8_t>> read_store_bytes(Store& store, std::string_view path);

}  // namespace velandro

#pragma once

#include <cstddef>
#include <string_view>

#include "common/result.hpp"

namespace velandro {

inline constexpr std::size_t kMaxStorePathBytes = 640;
inline constexpr std::size_t kMaxStoreSegmentChars = 200;

// The empty path is the root; otherwise segments of [A-Za-z0-9._-] (1 to 200 each, never "."
// or "..") joined by single "/", at most 640 bytes in all. Because no segment can hold "*",
// "?" or "[", a path is also safe as a GLOB prefix.
Status<> validate_store_path(std::string_view path);

struct StorePathParts {
  std::string_view parent;  // empty for a top-level entry
  std::string_view name;
};

// The containing directory's path and the last segment; the root and invalid paths answer
// "invalid".
Result<StorePathParts> split_store_path(std::string_view path);

}  // namespace velandro

#pragma once

#include <cstddef>
#include <cstdint>

namespace velandro {

// Bounds on what one request may carry, so that one request's memory stays bounded.
inline constexpr std::size_t kMaxStoreFileBytes = 25'165'824;              // a file written whole
inline constexpr std::size_t kMaxStoreAppendBytes = 8'388'608;             // one appended piece
inline constexpr std::size_t kMaxStoreBase64Chars = 33'554'432;            // the text of writeBytes
inline constexpr std::uint64_t kMaxStoreCapacity = 9'007'199'254'740'991;  // exact in a double

}  // namespace velandro

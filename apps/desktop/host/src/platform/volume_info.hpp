#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velandro {

// Free space of the volume that holds a folder, in bytes the current user may still write.
class VolumeInfo {
 public:
  virtual ~VolumeInfo() = default;
  // Nothing when the operating system cannot answer.
  virtual std::optional<std::uint64_t> free_bytes(const std::filesystem::path& folder) = 0;
};

}  // namespace velandro

#pragma once

#include "platform/volume_info.hpp"

namespace velandro {

// POSIX statvfs: the blocks available to unprivileged users times the fragment size.
class StatvfsVolumeInfo final : public VolumeInfo {
 public:
  std::optional<std::uint64_t> free_bytes(const std::filesystem::path& folder) override;
};

}  // namespace velandro

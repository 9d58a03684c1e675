/*
 * Turns one statvfs call on the folder into a byte count, or nothing when the call fails.
 */
#include "platform/statvfs_volume_info.hpp"

#include <sys/statvfs.h>

#include <limits>

namespace velandro {

std::optional<std::uint64_t> StatvfsVolumeInfo::free_bytes(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  const std::uint64_t blocks = info.f_bavail;
  const std::uint64_t size = info.f_frsize;
  // Dividing first shows whether the product would wrap, and then the maximum is answered; a size
  // of zero skips the division and yields 0.
  if (size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / size)
    return std::numeric_limits<std::uint64_t>::max();
  return blocks * size;
}

}  // namespace velandro

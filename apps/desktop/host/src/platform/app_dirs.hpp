#pragma once

#include <filesystem>
#include <optional>

namespace velandro {

// The per-user local application data folder of the operating system.
class AppDirs {
 public:
  virtual ~AppDirs() = default;
  virtual std::optional<std::filesystem::path> local_data_dir() = 0;
};

}  // namespace velandro

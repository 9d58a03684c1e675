#pragma once

#include "platform/app_dirs.hpp"

namespace velandro {

// The XDG data folder ($XDG_DATA_HOME, else ~/.local/share).
class XdgAppDirs final : public AppDirs {
 public:
  std::optional<std::filesystem::path> local_data_dir() override;
};

}  // namespace velandro

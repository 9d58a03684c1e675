/*
 * Returns GLib's user data directory as a path, or nothing when it is null or empty.
 */
#include "platform/linux/xdg_app_dirs.hpp"

#include <glib.h>

namespace velandro {

std::optional<std::filesystem::path> XdgAppDirs::local_data_dir() {
  const gchar* dir = g_get_user_data_dir();
  if (dir == nullptr || *dir == '\0') return std::nullopt;
  return std::filesystem::path(dir);
}

}  // namespace velandro

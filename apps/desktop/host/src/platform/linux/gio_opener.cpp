/*
 * Hands URLs and settings pages to other desktop programs through GIO and GLib, reporting failure
 * only as false; the GError text is freed unread.
 */
#include "platform/linux/gio_opener.hpp"

#include <gio/gio.h>

namespace velandro {

SettingsCommands desktop_settings_commands() {
  return {{"gnome-control-center", "bluetooth"}, {"gnome-control-center", "microphone"}};
}

GioOpener::GioOpener(SettingsCommands commands) : commands_(std::move(commands)) {}

bool GioOpener::open_url(std::string_view url) {
  // GIO needs a null-terminated string, which a string_view does not guarantee.
  std::string text(url);
  GError* error = nullptr;
  gboolean launched = g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return launched == TRUE;
}

bool GioOpener::open_settings(SettingsPage page) {
  const auto& command =
      page == SettingsPage::bluetooth ? commands_.bluetooth : commands_.microphone;
  // An empty command means the page has no tool, and argv[0] would otherwise be null.
  if (command.empty()) return false;
  std::vector<gchar*> argv;
  // These pointers borrow from commands_, so it must stay unchanged until the spawn returns.
  for (const auto& arg : command) argv.push_back(const_cast<gchar*>(arg.c_str()));
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Without DO_NOT_REAP_CHILD, GLib detaches the child: nothing waits for it.
  gboolean started = g_spawn_async(
      nullptr, argv.data(), nullptr,
      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      nullptr, nullptr, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  // True means the program started, not that it showed the page.
  return started == TRUE;
}

}  // namespace velandro

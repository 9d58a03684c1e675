#pragma once

#include <memory>

#include "platform/linux/gtk_windows.hpp"
#include "platform/web_host.hpp"

namespace velandro {

struct GtkWebHostOptions {
  // Lets WebKitWebDriver drive the window's web view. Honoured in the developer build only.
  bool automation = false;
};

// The web host on GTK 3 and WebKitGTK 4.1: a GtkApplication (single instance over D-Bus), the
// assets under a custom secure scheme, IPC over script messages with reply, and channel
// messages delivered by calling the page's bridge.
class GtkWebHost final : public WebHost {
 public:
  explicit GtkWebHost(GtkWebHostOptions options = {});
  ~GtkWebHost() override;
  GtkWebHost(const GtkWebHost&) = delete;
  GtkWebHost& operator=(const GtkWebHost&) = delete;

  AssetOrigin asset_origin() const override;
  Status<std::string> build(const AppContext& context, WebHostHooks hooks) override;
  Status<std::string> create_window(const WindowDefinition& definition,
                                    NavigationRule navigation) override;
  Windows& windows() override;
  MainThread& main_thread() override;
  int run() override;

  // The GTK windows, for platform code that needs a GtkWindow* (dialog parents).
  GtkWindows& gtk_windows();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace velandro

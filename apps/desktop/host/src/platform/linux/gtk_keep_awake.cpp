#include "platform/linux/gtk_keep_awake.hpp"

#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>

#include <string>

namespace velandro {
namespace {

Display* x_display_with_screen_saver_suspend() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XScreenSaverQueryExtension(x, &event_base, &error_base)) return nullptr;
  if (!XScreenSaverQueryVersion(x, &major, &minor)) return nullptr;
  // Suspension came with version 1.1 of the extension.
  if (major < 1 || (major == 1 && minor < 1)) return nullptr;
  return x;
}

}  // namespace

GtkKeepAwake::GtkKeepAwake(std::function<GtkWindow*()> window) : window_(std::move(window)) {}

GtkApplication* GtkKeepAwake::application(GtkWindow* window) const {
  if (window != nullptr) {
    if (GtkApplication* app = gtk_window_get_application(window)) return app;
  }
  GApplication* fallback = g_application_get_default();
  return fallback != nullptr && GTK_IS_APPLICATION(fallback) ? GTK_APPLICATION(fallback) : nullptr;
}

std::optional<std::uint64_t> GtkKeepAwake::acquire(const KeepAwakeReason& reason) {
  GtkWindow* window = window_ ? window_() : nullptr;
  if (GtkApplication* app = application(window)) {
    std::string text(reason.reason);
    guint cookie = gtk_application_inhibit(
        app, window,
        GtkApplicationInhibitFlags(GTK_APPLICATION_INHIBIT_IDLE | GTK_APPLICATION_INHIBIT_SUSPEND),
        text.c_str());
    if (cookie != 0) {
      inhibited_by_ = app;
      return std::uint64_t{cookie};
    }
  }
  if (Display* x = x_display_with_screen_saver_suspend()) {
    XScreenSaverSuspend(x, True);
    XFlush(x);
    return kScreenSaverToken;
  }
  return std::nullopt;
}

void GtkKeepAwake::release(std::uint64_t token) {
  if (token == kScreenSaverToken) {
    if (Display* x = x_display_with_screen_saver_suspend()) {
      XScreenSaverSuspend(x, False);
      XFlush(x);
    }
    return;
  }
  if (inhibited_by_ != nullptr) gtk_application_uninhibit(inhibited_by_, static_cast<guint>(token));
  inhibited_by_ = nullptr;
}

}  // namespace velandro

/*
 * Holds off idle and suspend for one request at a time. acquire drops the earlier hold, asks the
 * session through GtkApplication, turns to the X server only if that yields no cookie, and tries
 * logind's lock in both cases. What succeeded is recorded in held_, and release_held undoes
 * exactly that.
 */
#include "platform/linux/gtk_keep_awake.hpp"

#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>

#include <string>

namespace velandro {
namespace {

// Returns null on a display that is not X11, such as Wayland, or without a recent enough
// extension: 1.0 is turned down, 1.1 and 2.0 pass.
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

GtkKeepAwake::~GtkKeepAwake() { release_held(); }

std::optional<std::uint64_t> GtkKeepAwake::acquire(const KeepAwakeReason& reason) {
  release_held();
  Held held;
  GtkWindow* window = window_ ? window_() : nullptr;
  if (GtkApplication* app = application(window)) {
    std::string text(reason.reason);
    held.cookie = gtk_application_inhibit(
        app, window,
        GtkApplicationInhibitFlags(GTK_APPLICATION_INHIBIT_IDLE | GTK_APPLICATION_INHIBIT_SUSPEND),
        text.c_str());
    // Set only with a real cookie, so release_held never uninhibits a request the session refused.
    if (held.cookie != 0) held.application = app;
  }
  if (held.cookie == 0) {
    if (Display* x = x_display_with_screen_saver_suspend()) {
      XScreenSaverSuspend(x, True);
      // Xlib buffers requests; without the flush the suspension could wait there until some later
      // X traffic.
      XFlush(x);
      held.screen_saver_suspended = true;
    }
  }
  held.sleep_lock = take_logind_sleep_lock(reason);
  // One success out of three is enough. On a refusal held_ stays empty and no token is used up.
  if (held.cookie == 0 && !held.screen_saver_suspended && !held.sleep_lock) return std::nullopt;
  held_.emplace(std::move(held));
  return next_token_++;
}

void GtkKeepAwake::release(std::uint64_t) { release_held(); }

void GtkKeepAwake::release_held() {
  if (!held_) return;
  if (held_->screen_saver_suspended) {
    if (Display* x = x_display_with_screen_saver_suspend()) {
      XScreenSaverSuspend(x, False);
      XFlush(x);
    }
  }
  if (held_->application != nullptr) gtk_application_uninhibit(held_->application, held_->cookie);
  held_.reset();  // closes logind's lock
}

}  // namespace velandro

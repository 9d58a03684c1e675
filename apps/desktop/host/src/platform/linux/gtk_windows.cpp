/*
 * Keeps a map from label to live GtkWindow and hands out handles that work on those windows.
 * GtkWindows::add enters a window and hooks its "destroy" signal, and that handler takes the entry
 * out again. A handle from find holds the map weakly plus the label, never a window pointer, so it
 * may outlive both the window and GtkWindows.
 */
#include "platform/linux/gtk_windows.hpp"

namespace velandro {
namespace {

using WindowMap = std::map<std::string, GtkWindow*, std::less<>>;

// Looks the window up at each request, so a window destroyed meanwhile answers false.
class GtkWindowOps final : public WindowOps {
 public:
  GtkWindowOps(std::weak_ptr<WindowMap> windows, std::string label)
      : windows_(std::move(windows)), label_(std::move(label)) {}

  bool unminimize() override {
    return with([](GtkWindow* w) { gtk_window_deiconify(w); });
  }
  bool show() override {
    return with([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
  }
  bool focus() override {
    return with([](GtkWindow* w) { gtk_window_present(w); });
  }
  // Asks the window to close, so a delete-event handler can still refuse; destroy below does not
  // ask.
  bool request_close() override {
    return with([](GtkWindow* w) { gtk_window_close(w); });
  }
  bool destroy() override {
    return with([](GtkWindow* w) { gtk_widget_destroy(GTK_WIDGET(w)); });
  }

 private:
  // With destroy, on_destroy erases the map entry while op is running, so `it` must not be used
  // after op returns.
  template <class Op>
  bool with(Op op) {
    auto windows = windows_.lock();
    if (!windows) return false;
    auto it = windows->find(label_);
    if (it == windows->end()) return false;
    op(it->second);
    return true;
  }

  std::weak_ptr<WindowMap> windows_;
  std::string label_;
};

// The signal data holds the map weakly because a window may outlive GtkWindows.
struct Forget {
  std::weak_ptr<WindowMap> windows;
  std::string label;
};

void on_destroy(GtkWidget*, gpointer data) {
  auto* forget = static_cast<Forget*>(data);
  if (auto windows = forget->windows.lock()) windows->erase(forget->label);
}

// GLib runs this when the signal closure is finalised, which frees the Forget exactly once.
void free_forget(gpointer data, GClosure*) { delete static_cast<Forget*>(data); }

}  // namespace

std::shared_ptr<WindowOps> GtkWindows::find(std::string_view label) {
  if (windows_->find(label) == windows_->end()) return nullptr;
  return std::make_shared<GtkWindowOps>(windows_, std::string(label));
}

GtkWindow* GtkWindows::gtk_window_for(std::string_view label) const {
  auto it = windows_->find(label);
  return it == windows_->end() ? nullptr : it->second;
}

void GtkWindows::add(std::string label, GtkWindow* window) {
  (*windows_)[label] = window;
  g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy),
                        new Forget{windows_, std::move(label)}, free_forget, GConnectFlags{});
}

}  // namespace velandro

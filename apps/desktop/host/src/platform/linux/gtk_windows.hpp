#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/windows.hpp"

namespace velandro {

// The application's GTK windows by label. Used on the main thread only.
class GtkWindows final : public Windows {
 public:
  std::shared_ptr<WindowOps> find(std::string_view label) override;

  // The GTK window of a label, for platform code that parents dialogs on it; null when the
  // window does not exist.
  GtkWindow* gtk_window_for(std::string_view label) const;

  // Keeps `window` under `label` until GTK destroys it.
  void add(std::string label, GtkWindow* window);

 private:
  std::shared_ptr<std::map<std::string, GtkWindow*, std::less<>>> windows_ =
      std::make_shared<std::map<std::string, GtkWindow*, std::less<>>>();
};

}  // namespace velandro

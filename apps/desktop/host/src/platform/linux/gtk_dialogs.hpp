#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/dialogs.hpp"

namespace velandro {

// GTK dialogs, transient for and modal to the window the provider names (the main window;
// none yet is allowed). Answers arrive through the dialogs' "response" signals: nothing here
// runs a nested loop. Main thread only.
class GtkDialogs final : public Dialogs {
 public:
  explicit GtkDialogs(std::function<GtkWindow*()> parent);

  void confirm(MessageBoxSpec box, std::function<void(bool accepted)> done) override;
  void open_one(FileFilter filter,
                std::function<void(std::optional<std::filesystem::path>)> done) override;
  void save(std::string suggested_name, FileFilter filter,
            std::function<void(std::optional<std::filesystem::path>)> done) override;

 private:
  std::function<GtkWindow*()> parent_;
};

// The response ids of a confirmation box's buttons.
inline constexpr gint kConfirmAcceptResponse = 1;
inline constexpr gint kConfirmCancelResponse = 2;

// A glob that matches the extension in any letter case ("fit" -> "*.[fF][iI][tT]").
std::string case_insensitive_pattern(std::string_view extension);

}  // namespace velandro

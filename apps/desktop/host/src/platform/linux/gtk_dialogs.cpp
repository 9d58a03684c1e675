/*
 * Shows confirmation boxes and file choosers without blocking: confirm, open_one and save build a
 * GTK dialog, connect its "response" signal and return while it is still open. The caller's
 * callback travels in a heap-allocated PendingAnswer that belongs to the signal connection. A
 * response answers it; if the dialog goes away first, GLib frees the connection's data and the
 * destructor gives the dismissed answer instead.
 */
#include "platform/linux/gtk_dialogs.hpp"

#include <memory>
#include <utility>

namespace velandro {
namespace {

// Carries a dialog's one answer. If the dialog is destroyed without a response (its parent
// went away), the answer is the dismissed one.
template <class T>
struct PendingAnswer {
  std::function<void(T)> done;
  T dismissed;

  // Empties done before calling it, so a repeated response, or the destructor after a response,
  // finds nothing to call and the callback runs at most once.
  void answer(T value) {
    if (auto callback = std::exchange(done, nullptr)) callback(std::move(value));
  }
  ~PendingAnswer() { answer(std::move(dismissed)); }
};

using PendingPath = PendingAnswer<std::optional<std::filesystem::path>>;

GtkWindow* or_null(const std::function<GtkWindow*()>& provider) {
  return provider ? provider() : nullptr;
}

// GLib calls this when the signal connection's closure is freed, at the latest with the dialog
// itself. The delete is what triggers the dismissed answer.
void free_pending_path(gpointer data, GClosure*) { delete static_cast<PendingPath*>(data); }

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingPath*>(data);
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // GTK returns null when the selection has no local path; chosen then stays empty, as it does
    // for a cancelled dialog.
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  pending->answer(std::move(chosen));
  // Drops the reference taken at creation once the emission is over: the fallback GTK dialog
  // still runs its own response handlers after this one.
  g_idle_add(
      [](gpointer chooser) -> gboolean {
        g_object_unref(chooser);
        return G_SOURCE_REMOVE;
      },
      dialog);
}

// Takes over the caller's creation reference to chooser. No window owns a native dialog, so that
// reference must live until on_chooser_response drops it.
void show_chooser(GtkFileChooserNative* chooser, FileFilter filter,
                  std::function<void(std::optional<std::filesystem::path>)> done) {
  GtkFileFilter* gtk_filter = gtk_file_filter_new();
  gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
  // Patterns add up: a file is listed when it matches one of them. With no extensions the filter
  // has no rule, and GTK then lists no files.
  for (const auto& ext : filter.extensions)
    gtk_file_filter_add_pattern(gtk_filter, case_insensitive_pattern(ext).c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), gtk_filter);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* pending = new PendingPath{std::move(done), std::nullopt};
  g_signal_connect_data(chooser, "response", G_CALLBACK(on_chooser_response), pending,
                        free_pending_path, GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

using PendingConfirm = PendingAnswer<bool>;

void free_pending_confirm(gpointer data, GClosure*) { delete static_cast<PendingConfirm*>(data); }

void on_confirm_response(GtkDialog* dialog, gint response, gpointer data) {
  // Only the accept button's id counts as yes. The cancel button, or closing the box from its
  // title bar (a negative GTK id), answers false.
  static_cast<PendingConfirm*>(data)->answer(response == kConfirmAcceptResponse);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void add_button(GtkWidget* dialog, const std::string& label, gint response) {
  // A plain label: "_" stays a character, never a mnemonic.
  GtkWidget* button = gtk_button_new_with_label(label.c_str());
  gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
  // Lets the button become the default one, which gtk_dialog_set_default_response relies on for
  // Enter to press it.
  gtk_widget_set_can_default(button, TRUE);
  gtk_widget_show(button);
  gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, response);
}

}  // namespace

std::string case_insensitive_pattern(std::string_view extension) {
  std::string pattern = "*.";
  // The extension comes without its dot: "mp3" gives "*.[mM][pP]3", while ".mp3" would ask for two
  // dots. Digits and other non-letters are copied as they are.
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

GtkDialogs::GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

void GtkDialogs::confirm(MessageBoxSpec box, std::function<void(bool accepted)> done) {
  GtkWindow* parent = or_null(parent_);
  // The page's text is an argument of "%s", never a format or markup.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_INFO,
      GTK_BUTTONS_NONE, "%s", box.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
  add_button(dialog, box.accept, kConfirmAcceptResponse);
  if (box.cancel) add_button(dialog, *box.cancel, kConfirmCancelResponse);
  // Has to follow add_button, because GTK looks for the id among the buttons already in the
  // dialog.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kConfirmAcceptResponse);
  auto* pending = new PendingConfirm{std::move(done), false};
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_confirm_response), pending,
                        free_pending_confirm, GConnectFlags{});
  gtk_widget_show(dialog);
}

void GtkDialogs::open_one(FileFilter filter,
                          std::function<void(std::optional<std::filesystem::path>)> done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, or_null(parent_), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  // Keeps the choice to files with a local path, which on_chooser_response needs to build its
  // answer.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  show_chooser(chooser, std::move(filter), std::move(done));
}

void GtkDialogs::save(std::string suggested_name, FileFilter filter,
                      std::function<void(std::optional<std::filesystem::path>)> done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, or_null(parent_), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggested_name.c_str());
  show_chooser(chooser, std::move(filter), std::move(done));
}

}  // namespace velandro

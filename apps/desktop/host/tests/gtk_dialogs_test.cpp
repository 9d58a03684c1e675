// Real GTK dialogs under a virtual display: the texts reach the widgets literally, buttons
// answer through the response signal, and a save dialog answered in the chooser writes the file.
#include "platform/linux/gtk_dialogs.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "common/base64.hpp"
#include "store/store_fixture.hpp"
#include "support/command_fixture.hpp"

namespace velandro {
namespace {

namespace fs = std::filesystem;

// The GTK loop as the main thread: work posted from any thread runs in the default context.
class GtkLoopMainThread final : public MainThread {
 public:
  // The callable moves to the heap because GLib carries only a bare pointer. The last function
  // passed is the destroy notify, which frees the callable once the callback has returned.
  bool post(std::function<void()> work) override {
    auto* job = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          // Removes the source after one run; keeping it would run the same job again after its
          // callable was freed.
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return true;
  }
  // Asks whether the calling thread holds the default context at this moment.
  // g_main_context_iteration takes it for the length of a step, so the answer depends on the
  // moment as well as on the thread.
  bool is_current() const override { return g_main_context_is_owner(nullptr); }
};

// Runs the loop until `done` holds or five seconds pass.
template <class Done>
bool pump_until(Done done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The condition is tested before any step, so one that already holds returns true without
  // dispatching an event.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // FALSE keeps the step from blocking: with no event pending, a blocking step could sit past
    // the deadline.
    g_main_context_iteration(nullptr, FALSE);
    // One millisecond of rest per turn keeps the wait from spinning a core.
    g_usleep(1000);
  }
  return true;
}

// T only supplies a GType through type(). The pointer returned is really the address of a GTK
// widget under T's type, so it must not be used as a T; the callers turn it back with GTK_WIDGET.
// With several matches the last in the list wins, and with none the result is null.
template <class T>
T* find_toplevel() {
  T* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it != nullptr; it = it->next) {
    // Hidden windows are skipped, so a dialog that exists but is not shown counts as absent.
    if (G_TYPE_CHECK_INSTANCE_TYPE(it->data, T::type()) &&
        gtk_widget_get_visible(GTK_WIDGET(it->data)))
      found = static_cast<T*>(it->data);
  }
  // Frees the list cells only; the windows in it still belong to GTK.
  g_list_free(windows);
  return found;
}

// Tags that carry a widget's GType into find_toplevel.
struct MessageDialogType {
  static GType type() { return GTK_TYPE_MESSAGE_DIALOG; }
};
struct ChooserDialogType {
  static GType type() { return GTK_TYPE_FILE_CHOOSER_DIALOG; }
};

// GTK_WIDGET lets null through, so both helpers can be compared with nullptr.
GtkWidget* visible_message_dialog() { return GTK_WIDGET(find_toplevel<MessageDialogType>()); }
GtkWidget* visible_chooser() { return GTK_WIDGET(find_toplevel<ChooserDialogType>()); }

struct GtkDialogsTest : ::testing::Test {
  GtkWidget* parent = nullptr;
  std::unique_ptr<GtkDialogs> dialogs;

  void SetUp() override {
    // A skip leaves SetUp here with parent still null, which is why TearDown tests it before
    // destroying.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(parent), "Velandro");
    gtk_widget_show(parent);
    // The lambda reads the member when it is called, so it follows a test that clears parent.
    dialogs = std::make_unique<GtkDialogs>([this] { return GTK_WINDOW(parent); });
  }
  void TearDown() override {
    // Null after a skip, or when the test destroyed the window itself. The dialogs member goes
    // later, with the fixture, so it outlives the window.
    if (parent != nullptr) gtk_widget_destroy(parent);
    pump_until([] { return true; });
  }
};

std::string label_of(GtkWidget* dialog, gint response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  if (button == nullptr) return "<none>";
  // With underlines in use GTK would take the "_" of "_Accept %s" as a shortcut mark and not show
  // it.
  EXPECT_FALSE(gtk_button_get_use_underline(GTK_BUTTON(button)));
  return gtk_button_get_label(GTK_BUTTON(button));
}

TEST_F(GtkDialogsTest, MessageBoxShowsPageTextsLiterallyAndAnswersByButton) {
  struct Case {
    MessageBoxSpec box;
    gint press;  // a response id, or 0 to close the box
    bool expected;
  };
  // The first case mixes printf directives, markup and underscores, each of which would come out
  // changed if a text were used as a format, as markup or as a mnemonic. The others cover a press
  // of cancel, a box closed without a press, and empty texts, where the accept button must still
  // exist and answer true.
  const Case cases[] = {
      {{"%s%n _Title", "%s %d <b>bold</b> _x", "_Accept %s", "Can_cel"},
       kConfirmAcceptResponse,
       true},
      {{"t", "m", "Sí", "No"}, kConfirmCancelResponse, false},
      {{"t", "m", "Volver", std::nullopt}, 0, false},
      {{"", "", "", std::nullopt}, kConfirmAcceptResponse, true},
  };
  for (const auto& c : cases) {
    std::optional<bool> answer;
    dialogs->confirm(c.box, [&](bool accepted) { answer = accepted; });
    // Nothing pumps the loop between confirm and this lookup, so the box has to be on screen when
    // confirm returns.
    GtkWidget* dialog = visible_message_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(dialog)), c.box.title);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(parent));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    gchar* text = nullptr;
    // Both start at values the checks below reject, so a property that was not read cannot pass.
    gboolean markup = TRUE;
    GtkMessageType level = GTK_MESSAGE_OTHER;
    g_object_get(dialog, "text", &text, "use-markup", &markup, "message-type", &level, nullptr);
    EXPECT_EQ(std::string(text), c.box.message);
    EXPECT_FALSE(markup);
    EXPECT_EQ(level, GTK_MESSAGE_INFO);
    // g_object_get hands back its own copy of a string property, so the copy is freed here.
    g_free(text);
    EXPECT_EQ(label_of(dialog, kConfirmAcceptResponse), c.box.accept);
    EXPECT_EQ(label_of(dialog, kConfirmCancelResponse), c.box.cancel.value_or("<none>"));

    if (c.press == 0) {
      // GTK delivers the close from the loop and not inside this call, so the answer is awaited
      // below.
      gtk_window_close(GTK_WINDOW(dialog));
    } else {
      gtk_button_clicked(
          GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), c.press)));
    }
    ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.expected) << c.box.accept;
    // The next case looks up any visible message dialog, so this one has to be gone or it would be
    // found in its place.
    EXPECT_TRUE(pump_until([] { return visible_message_dialog() == nullptr; }));
  }
}

TEST_F(GtkDialogsTest, ABoxWhoseWindowGoesAwayAnswersFalse) {
  std::optional<bool> answer;
  dialogs->confirm({"t", "m", "OK", std::nullopt}, [&](bool accepted) { answer = accepted; });
  ASSERT_NE(visible_message_dialog(), nullptr);
  gtk_widget_destroy(parent);
  // Keeps TearDown from destroying the same window twice.
  parent = nullptr;
  ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
}

TEST(CaseInsensitivePattern, MatchesEveryLetterCase) {
  // A letter becomes a bracket with both its cases, while a digit stays as it is: "mp3" gives
  // [mM], [pP] and then a plain 3, after the leading "*.".
  EXPECT_EQ(case_insensitive_pattern("fit"), "*.[fF][iI][tT]");
  EXPECT_EQ(case_insensitive_pattern("mp3"), "*.[mM][pP]3");
}

// Members are initialised in declaration order, so folder has to stand above path, whose
// initialiser calls it.
struct TempDir {
  testing::TempFolder folder;
  const fs::path& path = folder.path();
};

// The whole command: the page's call, the real save dialog answered in the chooser, the write.
TEST_F(GtkDialogsTest, SaveCalendarThroughTheRealDialogWritesTheChosenFile) {
  TempDir dir;
  Runtime runtime;
  GtkLoopMainThread main;
  // HostApp holds plain pointers, so what it points to is declared first and destroyed after it.
  HostApp app;
  app.runtime = &runtime;
  app.main_thread = &main;
  app.dialogs = dialogs.get();

  const std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";
  Dispatcher dispatcher(command_table(), app);
  auto reply = std::make_shared<test_support::RecordingReply>();
  dispatcher.dispatch("save_calendar", {{"calendar", calendar}}, reply, nullptr);

  ASSERT_TRUE(pump_until([] { return visible_chooser() != nullptr; }));
  GtkWidget* chooser = visible_chooser();
  // Being visible is a flag set at once; mapped means the window has really been put on screen.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(chooser); }));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(parent));
  gchar* suggested = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(suggested, "Velandro.ics");
  // The suggested name is a fresh string owned by the caller, while the filter read next stays the
  // chooser's.
  g_free(suggested);
  GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Velandro");

  // The rider picks a folder, keeps the name and presses Save.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dir.path.c_str());
  // The chooser changes folder through the loop, so this waits until it reports the new one. The
  // result is not checked here; a folder that never changed shows up as a missing file below.
  pump_until([&] {
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    bool there = folder != nullptr && fs::path(folder) == dir.path;
    g_free(folder);
    return there;
  });
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "Velandro.ics");
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);

  // The reply is polled while the loop turns, because waiting on it directly would hold the thread
  // that has to run the dialog.
  ASSERT_TRUE(pump_until([&] { return reply->count() > 0; }));
  EXPECT_EQ(reply->wait(), test_support::ok_value(nullptr));
  std::ifstream written(dir.path / "Velandro.ics", std::ios::binary);
  // Stream buffer iterators copy raw bytes, so the CRLF line ends are compared too.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), calendar);
  runtime.shutdown();
}

// Asks the filter about a name as the chooser would, with no file on disk. The contains flags tell
// GTK which fields are filled in, and path has to live until the call ends because info only
// points into it.
bool filter_matches(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info{};
  info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
  std::string path = std::string("/tmp/") + name;
  info.filename = path.c_str();
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

// The import: the real open dialog shows the one filter, the rider picks a file, and the
// command answers its name and bytes.
TEST_F(GtkDialogsTest, ImportThroughTheRealDialogAnswersTheChosenFile) {
  TempDir dir;
  // 32 bytes in all, with ".FIT" at offset 8 and unprintable bytes around it, so a text conversion
  // on the way would show.
  const std::string bytes = std::string(8, '\x0e') + ".FIT" + std::string(20, '\x01');
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // dialog opens.
  std::ofstream(dir.path / "RIDE.FIT", std::ios::binary) << bytes;
  Runtime runtime;
  GtkLoopMainThread main;
  HostApp app;
  app.runtime = &runtime;
  app.main_thread = &main;
  app.dialogs = dialogs.get();
  Dispatcher dispatcher(command_table(), app);
  auto reply = std::make_shared<test_support::RecordingReply>();
  dispatcher.dispatch("import_training", nlohmann::json::object(), reply, nullptr);

  ASSERT_TRUE(pump_until([] { return visible_chooser() != nullptr; }));
  GtkWidget* chooser = visible_chooser();
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(chooser); }));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(parent));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
  ASSERT_EQ(g_slist_length(filters), 1u);
  auto* filter = GTK_FILE_FILTER(filters->data);
  // Only the list cells are the caller's; the filter stays valid as long as the chooser holds it.
  g_slist_free(filters);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Velandro");
  for (const char* shown : {"RIDE.FIT", "a.fit", "b.Tcx", "c.csv", "d.ics", "e.gpx", "f.erg",
                            "g.mrc", "h.zwo", "i.xml", "j.TXT"})
    EXPECT_TRUE(filter_matches(filter, shown)) << shown;
  // Near misses: a further extension, no dot at all, an unlisted extension, and one letter too
  // many.
  for (const char* hidden : {"ride.fit.bak", "fit", "notes.json", "a.fits"})
    EXPECT_FALSE(filter_matches(filter, hidden)) << hidden;

  ASSERT_TRUE(
      gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), (dir.path / "RIDE.FIT").c_str()));
  // The selection takes effect through the loop, and accepting before the chooser reports it could
  // answer without a file.
  ASSERT_TRUE(pump_until([&] {
    gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    bool selected = chosen != nullptr && fs::path(chosen) == dir.path / "RIDE.FIT";
    g_free(chosen);
    return selected;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(pump_until([&] { return reply->count() > 0; }));
  nlohmann::json expected = {
      {"name", "RIDE.FIT"},
      {"data", base64_encode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))}};
  EXPECT_EQ(reply->wait(), test_support::ok_value(expected));
  runtime.shutdown();
}

TEST_F(GtkDialogsTest, DismissedSaveDialogIsCancelledAndWritesNothing) {
  Runtime runtime;
  GtkLoopMainThread main;
  HostApp app;
  app.runtime = &runtime;
  app.main_thread = &main;
  app.dialogs = dialogs.get();
  Dispatcher dispatcher(command_table(), app);
  auto reply = std::make_shared<test_support::RecordingReply>();
  dispatcher.dispatch("share_invitation", {{"message", "hola"}}, reply, nullptr);
  ASSERT_TRUE(pump_until([] { return visible_chooser() != nullptr; }));
  // The rider closes the dialog's window once it is on screen.
  GtkWidget* chooser = visible_chooser();
  // gtk_window_close does nothing to a window that is not realized, so closing too early would
  // leave the command waiting.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(chooser); }));
  gtk_window_close(GTK_WINDOW(chooser));
  ASSERT_TRUE(pump_until([&] { return reply->count() > 0; }));
  EXPECT_EQ(reply->wait(), test_support::failed("cancelled"));
  runtime.shutdown();
}

}  // namespace
}  // namespace velandro

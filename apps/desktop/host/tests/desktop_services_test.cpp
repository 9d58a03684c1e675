/*
 * Tests the desktop commands for message boxes, links, privacy settings and keep-awake, from their
 * JSON arguments to their JSON answers. The pure rules come first, checked without an app. The
 * fixture then wires scripted dialogs, a recording opener and a fake keep-awake system into a
 * HostApp, and each test compares both the answer and what reached those fakes. A refused request
 * has to leave them untouched.
 */
#include <gtest/gtest.h>

#include "build_settings.hpp"
#include "shell/desktop_service_rules.hpp"
#include "shell/keep_awake_hold.hpp"
#include "support/command_fixture.hpp"

namespace velandro {
namespace {

using test_support::BrokenMainThread;
using test_support::call;
using test_support::failed;
using test_support::FakeKeepAwake;
using test_support::ok_value;
using test_support::RecordingOpener;
using test_support::RunningMainThread;
using test_support::ScriptedDialogs;

std::string bytes(std::size_t n, char c = 'a') { return std::string(n, c); }
// n two-byte letters ("é").
std::string accented(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "\xC3\xA9";
  return text;
}

// A cancel left at its default becomes a JSON null, which the command treats as a box with one
// button.
nlohmann::json box_args(std::string title, std::string message, std::string accept,
                        nlohmann::json cancel = nullptr) {
  return {{"title", title}, {"message", message}, {"accept", accept}, {"cancel", cancel}};
}

TEST(MessageBoxRules, LimitsAreUtf8BytesAndLabelsMustDiffer) {
  struct Case {
    const char* what;
    MessageBoxSpec box;
    bool accepted;
  };
  // Each limit is tried at its last accepted size and one byte above: 512 for the title, 8192 for
  // the message and 160 for either label. Labels are compared byte by byte, so Salir and salir
  // differ, and a box without a cancel label has nothing to compare.
  const Case cases[] = {
      {"all empty", {"", "", "", std::nullopt}, true},
      {"title at 512", {bytes(512), "m", "OK", std::nullopt}, true},
      {"title at 513", {bytes(513), "m", "OK", std::nullopt}, false},
      {"message at 8192", {"t", bytes(8192), "OK", std::nullopt}, true},
      {"message at 8193", {"t", bytes(8193), "OK", std::nullopt}, false},
      {"accept at 160", {"t", "m", bytes(160), std::nullopt}, true},
      {"accept at 161", {"t", "m", bytes(161), std::nullopt}, false},
      {"80 accented letters are 160 bytes", {"t", "m", accented(80), std::nullopt}, true},
      {"100 accented letters are 200 bytes", {"t", "m", accented(100), std::nullopt}, false},
      {"cancel at 160", {"t", "m", "OK", bytes(160)}, true},
      {"cancel at 161", {"t", "m", "OK", bytes(161)}, false},
      {"cancel equal to accept", {"t", "m", "Salir", "Salir"}, false},
      {"cancel differing in case", {"t", "m", "Salir", "salir"}, true},
      {"both empty labels are equal", {"t", "m", "", ""}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_message_box(c.box).ok(), c.accepted) << c.what;
  }
}

TEST(AllowedLinks, AreTheFivePagesOnTheBuildHosts) {
  const std::string spotify = build::kSpotifyHost;
  const std::string site = build::kSiteHost;
  const std::string account = build::kAccountHost;
  // The order counts too: other tests here take the Spotify page as element 0 and the two privacy
  // pages as 1 and 2.
  EXPECT_EQ(allowed_links(), (std::array<std::string, 5>{
                                 "https://" + spotify + "/",
                                 "https://" + site + "/privacy",
                                 "https://" + site + "/privacidad",
                                 "https://" + account + "/velandro/delete-account",
                                 "https://" + account + "/velandro/eliminar-cuenta",
                             }));
}

TEST(AllowedLinks, CompareAsWholeTexts) {
  const std::string privacy = allowed_links()[1];
  const std::string spotify = allowed_links()[0];
  std::string upper_host = privacy;
  upper_host[8] = static_cast<char>(std::toupper(upper_host[8]));
  struct Case {
    std::string url;
    bool allowed;
  };
  // No normalising is expected: a form that a browser would treat as the same page, such as one
  // with a capital in the host, is still refused.
  const Case cases[] = {
      {privacy, true},
      {spotify, true},
      {privacy + "/", false},
      {spotify.substr(0, spotify.size() - 1), false},
      {"http://" + privacy.substr(8), false},
      {privacy + "?x", false},
      {privacy + "#x", false},
      {upper_host, false},
      {" " + privacy, false},
      {privacy.substr(0, privacy.size() - 1) + "Y", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed_link(c.url), c.allowed) << c.url;
}

// The app holds plain pointers to the other members, so they have to outlive any command still
// running.
struct DesktopServices : ::testing::Test {
  Runtime runtime;
  RunningMainThread main;
  ScriptedDialogs dialogs;
  RecordingOpener opener;
  FakeKeepAwake system;
  // Declared after the system it refers to, so it is destroyed first and can still release what it
  // holds.
  KeepAwakeHold hold{system};
  HostApp app;

  DesktopServices() {
    app.runtime = &runtime;
    app.main_thread = &main.loop();
    app.dialogs = &dialogs;
    app.opener = &opener;
    app.keep_awake = &hold;
  }
  // Shutting the runtime down here comes before any member is destroyed, while the fakes are still
  // there for its tasks.
  ~DesktopServices() override { runtime.shutdown(); }
};

TEST_F(DesktopServices, ConfirmShowsThePageTextsAndAnswersTheChoice) {
  // One answer is taken per dialog, in this order.
  dialogs.confirm_answers = {true, false, false};
  // Percent signs and underscores mean something to printf-style calls and to GTK button labels,
  // so these texts show whether anything interprets them on the way.
  EXPECT_EQ(call(app, "confirm_action", box_args("%s%n", "_x %d", "_Accept", "Can_cel")),
            ok_value(true));
  EXPECT_EQ(call(app, "confirm_action", box_args("t", "m", "Go back")), ok_value(false));
  // A missing cancel and a null cancel are the same: one button.
  EXPECT_EQ(call(app, "confirm_action", {{"title", "t"}, {"message", "m"}, {"accept", "OK"}}),
            ok_value(false));

  ASSERT_EQ(dialogs.boxes.size(), 3u);
  EXPECT_EQ(dialogs.boxes[0].title, "%s%n");
  EXPECT_EQ(dialogs.boxes[0].message, "_x %d");
  EXPECT_EQ(dialogs.boxes[0].accept, "_Accept");
  EXPECT_EQ(dialogs.boxes[0].cancel, std::optional<std::string>("Can_cel"));
  EXPECT_EQ(dialogs.boxes[1].cancel, std::nullopt);
  EXPECT_EQ(dialogs.boxes[2].cancel, std::nullopt);
}

TEST_F(DesktopServices, ConfirmRefusalsShowNothing) {
  EXPECT_EQ(call(app, "confirm_action", box_args(bytes(513), "m", "OK")), failed("invalid"));
  EXPECT_EQ(call(app, "confirm_action", box_args("t", "m", "Same", "Same")), failed("invalid"));
  EXPECT_EQ(call(app, "confirm_action", box_args("t", "m", accented(100))), failed("invalid"));
  // A missing argument gives a message that names it, unlike a broken rule, which gives an error
  // code.
  nlohmann::json missing = call(app, "confirm_action", {{"title", "t"}, {"message", "m"}});
  EXPECT_FALSE(missing["ok"]);
  EXPECT_NE(missing["message"].get<std::string>().find("accept"), std::string::npos);
  // This covers all four refusals above: none of them may have shown a box.
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(DesktopServices, ConfirmNeverShownIsBusy) {
  // Both ways of losing the task give the same answer: the main thread turns it away, or takes it
  // and does not run it.
  for (bool accepts : {false, true}) {
    BrokenMainThread broken(accepts);
    app.main_thread = &broken;
    EXPECT_EQ(call(app, "confirm_action", box_args("t", "m", "OK")), failed("busy")) << accepts;
  }
  // The broken thread went out of scope with the loop, so the pointer must return to the real one
  // before the next call.
  app.main_thread = &main.loop();
  // Here the main thread works but the dialog is dropped without an answer, which has to count as
  // busy and not as a no.
  dialogs.confirm_answers = {ScriptedDialogs::Drop{}};
  EXPECT_EQ(call(app, "confirm_action", box_args("t", "m", "OK")), failed("busy"));
}

TEST_F(DesktopServices, OpenLinkOpensOnlyAllowedPages) {
  for (const auto& link : allowed_links())
    EXPECT_EQ(call(app, "open_link", {{"url", link}}), ok_value(nullptr)) << link;
  EXPECT_EQ(call(app, "open_link", {{"url", allowed_links()[1] + "/"}}), failed("invalid"));
  EXPECT_EQ(call(app, "open_link", {{"url", "https://example.com/"}}), failed("invalid"));
  // Equality with the five allowed links also proves that the two refused ones did not reach the
  // opener.
  EXPECT_EQ(opener.urls, std::vector<std::string>(allowed_links().begin(), allowed_links().end()));

  opener.succeeds = false;
  EXPECT_EQ(call(app, "open_link", {{"url", allowed_links()[2]}}), failed("storage"));
}

TEST_F(DesktopServices, PrivacySettingsMapsEachDevice) {
  EXPECT_EQ(call(app, "privacy_settings", {{"device", "microphone"}}), ok_value(nullptr));
  EXPECT_EQ(call(app, "privacy_settings", {{"device", "bluetooth"}}), ok_value(nullptr));
  EXPECT_EQ(opener.pages,
            (std::vector<SettingsPage>{SettingsPage::microphone, SettingsPage::bluetooth}));

  nlohmann::json camera = call(app, "privacy_settings", {{"device", "camera"}});
  EXPECT_FALSE(camera["ok"]);
  EXPECT_TRUE(camera.contains("message")) << "an unknown word is an argument error";
  // Still the two pages from before, so the unknown device opened nothing.
  EXPECT_EQ(opener.pages.size(), 2u);

  opener.succeeds = false;
  EXPECT_EQ(call(app, "privacy_settings", {{"device", "bluetooth"}}), failed("storage"));
}

TEST_F(DesktopServices, KeepAwakeDoesNotNestAndReleasesWhatItHeld) {
  EXPECT_EQ(call(app, "keep_awake", {{"active", false}}), ok_value(nullptr));
  EXPECT_TRUE(system.released.empty()) << "releasing nothing calls nothing";
  EXPECT_EQ(call(app, "keep_awake", {{"active", true}}), ok_value(nullptr));
  EXPECT_EQ(call(app, "keep_awake", {{"active", true}}), ok_value(nullptr));
  // Two requests, one acquisition: the second finds the hold already taken and succeeds without
  // asking the system again.
  EXPECT_EQ(system.acquired, 1);
  EXPECT_EQ(call(app, "keep_awake", {{"active", false}}), ok_value(nullptr));
  // This cookie has the top bit of 32 set, so it would come back changed if it passed through a
  // signed 32-bit number and was widened.
  EXPECT_EQ(system.released, std::vector<std::uint64_t>{0x80000003});
  // Lets the main thread finish its queued work before the test reads the hold from its own
  // thread.
  main.drain();
  EXPECT_FALSE(hold.held());
  ASSERT_TRUE(system.last_reason);
  EXPECT_EQ(system.last_reason->reason, "Velandro ride");
  EXPECT_EQ(system.last_reason->application, "Velandro");
  EXPECT_EQ(system.last_reason->identifier, "com.velandro.desktop");
}

TEST_F(DesktopServices, KeepAwakeRefusedIsBusyAndALaterCallRetries) {
  system.refuse = true;
  EXPECT_EQ(call(app, "keep_awake", {{"active", true}}), failed("busy"));
  main.drain();
  // A refusal must not be remembered as held, or the retry below would report success without
  // acquiring anything.
  EXPECT_FALSE(hold.held());
  system.refuse = false;
  EXPECT_EQ(call(app, "keep_awake", {{"active", true}}), ok_value(nullptr));
  main.drain();
  EXPECT_TRUE(hold.held());
  // The text "true" is not a boolean, and it is refused without being converted.
  EXPECT_EQ(call(app, "keep_awake", {{"active", "true"}})["ok"], false);
}

TEST_F(DesktopServices, KeepAwakeHandOverFailuresAreBusy) {
  for (bool accepts : {false, true}) {
    BrokenMainThread broken(accepts);
    app.main_thread = &broken;
    EXPECT_EQ(call(app, "keep_awake", {{"active", true}}), failed("busy")) << accepts;
  }
  // Work that was turned away or dropped must not have reached the system.
  EXPECT_EQ(system.acquired, 0);
}

TEST(KeepAwakeHoldState, EndsWithItsOwner) {
  FakeKeepAwake system;
  {
    KeepAwakeHold hold(system);
    // The hold is left active on purpose, so that the single release counted below can come from
    // its destructor alone.
    EXPECT_TRUE(hold.set_keep_awake(true));
  }
  EXPECT_EQ(system.released.size(), 1u);
}

}  // namespace
}  // namespace velandro

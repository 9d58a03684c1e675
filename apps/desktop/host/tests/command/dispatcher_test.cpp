/*
 * Checks how a dispatcher turns a named call or a raw message into an answer, and how argument
 * readers word their refusals. Most tests build a dispatcher over a command table and a HostApp,
 * dispatch with a recording reply and wait for its answer. Tests with task-mode commands also set
 * the app's runtime before dispatching and shut it down before they end.
 */
#include "command/dispatcher.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "../support/recording_reply.hpp"
#include "common/runtime.hpp"
#include "main/command_table.hpp"

namespace velandro {
namespace {

using test_support::RecordingReply;

// Passes no channel port, so it suits only commands that send no events. It blocks until the
// answer arrives.
Answer call(Dispatcher& dispatcher, const std::string& name,
            nlohmann::json args = nlohmann::json::object()) {
  auto reply = std::make_shared<RecordingReply>();
  dispatcher.dispatch(name, std::move(args), reply, nullptr);
  return reply->wait_answer();
}

TEST(Dispatcher, DesktopPlatformAnswersWindowsWhateverTheArguments) {
  HostApp app;
  Dispatcher dispatcher(command_table(), app);
  for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"x", 1}}}) {
    Answer a = call(dispatcher, "desktop_platform", args);
    EXPECT_EQ(a.envelope(), (nlohmann::json{{"ok", true}, {"value", "windows"}}));
  }
}

TEST(Dispatcher, UnknownNamesAreRefusedAsNotFound) {
  HostApp app;
  Dispatcher dispatcher(command_table(), app);
  // Lookup is exact: a capital letter, a trailing space, an empty name and a longer name sharing
  // the prefix must all miss.
  for (std::string name : {"Desktop_platform", "desktop_platform ", "", "desktop_platforms"}) {
    Answer a = call(dispatcher, name);
    EXPECT_EQ(a.kind, Answer::Kind::message) << name;
    EXPECT_EQ(a.message, "Command " + name + " not found");
  }
}

// Covers bodies that break the one-answer rule. A thrown exception and a body that returns without
// replying both become a message, and of two replies the first one counts, so the later resolve(1)
// must not replace busy.
TEST(Dispatcher, ThrowingOrSilentBodiesStillAnswerOnceAndNeverAsSuccess) {
  HostApp app;
  Runtime runtime(2, 1);
  app.runtime = &runtime;
  const std::array<CommandSpec, 3> table = {{
      {"throws", CommandMode::task, [](CommandCall) { throw std::runtime_error("boom"); }},
      {"silent", CommandMode::immediate, [](CommandCall) {}},
      {"twice", CommandMode::task,
       [](CommandCall c) {
         c.reply.reject(HostError::busy);
         c.reply.resolve(1);
       }},
  }};
  Dispatcher dispatcher(table, app);
  for (const char* name : {"throws", "silent"}) {
    auto reply = std::make_shared<RecordingReply>();
    dispatcher.dispatch(name, nlohmann::json::object(), reply, nullptr);
    Answer a = reply->wait_answer();
    EXPECT_EQ(a.kind, Answer::Kind::message) << name;
    EXPECT_EQ(reply->count(), 1);
  }
  auto reply = std::make_shared<RecordingReply>();
  dispatcher.dispatch("twice", nlohmann::json::object(), reply, nullptr);
  EXPECT_EQ(reply->wait_answer().envelope(), (nlohmann::json{{"ok", false}, {"error", "busy"}}));
  // The first answer can be seen while the body has yet to reach its second reply. Counting only
  // after shutdown gives a wrongly accepted second answer the chance to show up.
  runtime.shutdown();
  EXPECT_EQ(reply->count(), 1);
}

// Goes in as raw text: empty, not an object, no command, a command that is a number, arguments
// that are an array, and a string holding half of a surrogate pair.
TEST(Dispatcher, MalformedMessagesAreRefusedWithPlainText) {
  HostApp app;
  Dispatcher dispatcher(command_table(), app);
  for (std::string text :
       {"", "[]", "{\"args\":{}}", "{\"cmd\":3}", "{\"cmd\":\"keep_awake\",\"args\":[]}",
        "{\"cmd\":\"x\",\"args\":{\"s\":\"\\ud800\"}}"}) {
    auto reply = std::make_shared<RecordingReply>();
    dispatcher.dispatch_message(text, reply, nullptr);
    EXPECT_EQ(reply->wait_answer().kind, Answer::Kind::message) << text;
  }
}

TEST(Args, RefusalsNameTheKeyAndTheCommand) {
  // The string "true" is not converted to a boolean, a null optional reads the same as an absent
  // one, and "camera" is in no entry of the word list below.
  const nlohmann::json args = {{"active", "true"}, {"cancel", nullptr}, {"device", "camera"}};
  Args a("keep_awake", args, nullptr);
  EXPECT_EQ(a.boolean("active").error().message,
            "invalid args `active` for command `keep_awake`: invalid type: string \"true\", "
            "expected a boolean");
  EXPECT_EQ(a.string("accept").error().message,
            "invalid args `accept` for command `keep_awake`: command keep_awake missing required "
            "key accept");
  EXPECT_FALSE(a.optional_string("cancel")->has_value());
  EXPECT_FALSE(a.optional_string("absent")->has_value());
  enum class Device { bluetooth, microphone };
  static constexpr std::pair<std::string_view, Device> words[] = {
      {"bluetooth", Device::bluetooth}, {"microphone", Device::microphone}};
  auto device = a.word<Device>("device", words);
  ASSERT_FALSE(device.ok());
  EXPECT_NE(device.error().message.find("invalid args `device`"), std::string::npos);
}

}  // namespace
}  // namespace velandro

namespace velandro {
namespace {

TEST(Dispatcher, TwoTaskCallsRunAtTheSameTime) {
  HostApp app;
  Runtime runtime(2, 1);
  app.runtime = &runtime;
  // The bodies use these locals by reference, and they are destroyed before the runtime declared
  // above them, so the runtime has to be shut down explicitly at the end of the test.
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  bool overlapped = false;
  const std::array<CommandSpec, 1> table = {{
      {"slow", CommandMode::task,
       [&](CommandCall c) {
         std::unique_lock<std::mutex> hold(mutex);
         // The first call counts 1 and waits, which releases the mutex; the second then counts 2,
         // wakes it, and passes its own check at once.
         ++running;
         changed.notify_all();
         // Each call waits for the other: only calls that run together both finish in time.
         overlapped = changed.wait_for(hold, std::chrono::seconds(5), [&] { return running == 2; });
         c.reply.resolve(overlapped);
       }},
  }};
  Dispatcher dispatcher(table, app);
  auto first = std::make_shared<RecordingReply>();
  auto second = std::make_shared<RecordingReply>();
  dispatcher.dispatch("slow", nlohmann::json::object(), first, nullptr);
  dispatcher.dispatch("slow", nlohmann::json::object(), second, nullptr);
  // Both answers matter. If the calls ran one after the other, the earlier would time out and
  // answer false, yet the later would find the count at 2 and answer true.
  EXPECT_EQ(first->wait_answer().envelope(), (nlohmann::json{{"ok", true}, {"value", true}}));
  EXPECT_EQ(second->wait_answer().envelope(), (nlohmann::json{{"ok", true}, {"value", true}}));
  runtime.shutdown();
}

}  // namespace
}  // namespace velandro

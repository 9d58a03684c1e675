// Hostile page input at the dispatcher's entry: nesting, repeated keys, long values, names.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>

#include "../support/recording_reply.hpp"
#include "command/dispatcher.hpp"
#include "command/page_json.hpp"
#include "common/runtime.hpp"
#include "main/command_table.hpp"

namespace velandro {
namespace {

using test_support::RecordingReply;
using Json = nlohmann::json;

// `levels` arrays (or objects) around a 1, as page text.
std::string nested_text(std::size_t levels, bool objects) {
  std::string text;
  // An object level takes six characters, five to open and one to close, so 100000 levels need
  // 600001 with the 1. Arrays need only two per level and fit easily.
  text.reserve(levels * 6 + 1);
  for (std::size_t i = 0; i < levels; ++i) text += objects ? "{\"k\":" : "[";
  text += "1";
  for (std::size_t i = 0; i < levels; ++i) text += objects ? "}" : "]";
  return text;
}

// Sends raw text through dispatch_message, so the parser and its limits are part of what is
// tested.
Answer send(Dispatcher& dispatcher, const std::string& text) {
  auto reply = std::make_shared<RecordingReply>();
  dispatcher.dispatch_message(text, reply, nullptr);
  return reply->wait_answer();
}

// The arguments are pasted in unescaped, which lets a test send repeated keys and nesting that a
// built JSON value could not carry or would be awkward to hold.
std::string call_text(const std::string& cmd, const std::string& args) {
  return "{\"cmd\":\"" + cmd + "\",\"args\":" + args + "}";
}

// Every body counts its runs; none may run for a refused call.
struct CountingTable {
  // Atomic because a task body may run on a thread of the runtime while the test goes on.
  std::atomic<int> runs{0};
  // The bodies capture `this`, so the table has to stay where it was built and outlive the calls
  // made through it.
  std::array<CommandSpec, 2> specs{{
      {"task_cmd", CommandMode::task,
       [this](CommandCall c) {
         ++runs;
         c.reply.resolve(true);
       }},
      {"now_cmd", CommandMode::immediate,
       [this](CommandCall c) {
         ++runs;
         c.reply.resolve(true);
       }},
  }};
};

TEST(PageInput, DeepNestingIsRefusedAsInvalidArgsBeforeAnyBodyRuns) {
  HostApp app;
  Runtime runtime;
  app.runtime = &runtime;
  CountingTable counting;
  Dispatcher dispatcher(counting.specs, app);
  struct Case {
    const char* cmd;
    std::string args;
    // Names the argument whose value is too deep, or "args" when the arguments value itself is.
    const char* key;  // empty: the call is answered by its body
  };
  // Depth is counted from each argument's own value: exactly this many levels under "request"
  // still reaches the body, and one more is refused. The object that holds the arguments does not
  // use up a level.
  const std::string deepest_allowed = nested_text(kMaxPageJsonDepth, false);
  const Case cases[] = {
      {"task_cmd", "{\"request\":" + nested_text(100000, true) + "}", "request"},
      {"now_cmd", "{\"request\":" + nested_text(100000, false) + "}", "request"},
      {"task_cmd", "{\"a\":1,\"b\":" + nested_text(kMaxPageJsonDepth + 1, false) + "}", "b"},
      {"now_cmd", nested_text(100000, false), "args"},
      {"task_cmd", "{\"request\":" + deepest_allowed + "}", ""},
      {"now_cmd", "{\"request\":" + nested_text(kMaxPageJsonDepth, true) + "}", ""},
  };
  int expected_runs = 0;
  for (const auto& c : cases) {
    Answer a = send(dispatcher, call_text(c.cmd, c.args));
    if (*c.key == '\0') {
      ++expected_runs;
      EXPECT_EQ(a.envelope(), (Json{{"ok", true}, {"value", true}})) << c.cmd;
      continue;
    }
    // The refusal has the same wording for task and immediate commands, and for nesting one level
    // or thousands over the limit.
    EXPECT_EQ(a.kind, Answer::Kind::message);
    EXPECT_EQ(a.message, std::string("invalid args `") + c.key + "` for command `" + c.cmd +
                             "`: nested deeper than " + std::to_string(kMaxPageJsonDepth) +
                             " levels");
  }
  // Shutting down first means a body wrongly started for a refused call is counted too. Two cases
  // are allowed, so two runs are expected.
  runtime.shutdown();
  EXPECT_EQ(counting.runs, expected_runs);
}

TEST(PageInput, EveryProductCommandRefusesDeepArgumentsAlike) {
  HostApp app;  // no runtime: a body that ran would answer at once, from here
  Dispatcher dispatcher(command_table(), app);
  const std::string deep = "{\"request\":" + nested_text(100000, true) + "}";
  // Walks the real table, so a newly added command is covered without touching this test. Commands
  // that ignore their arguments are included: the depth check comes before the body.
  for (const auto& spec : command_table()) {
    const std::string name(spec.name);
    Answer a = send(dispatcher, call_text(name, deep));
    EXPECT_EQ(a.kind, Answer::Kind::message) << name;
    // A search from position 0 backwards can match only at the start, so this tests for a prefix;
    // the rest of the message is left open.
    EXPECT_EQ(a.message.rfind("invalid args `request` for command `" + name + "`", 0), 0u)
        << a.message;
  }
}

TEST(PageInput, AnAlreadyBuiltValueIsCheckedTheSameWay) {
  HostApp app;
  CountingTable counting;
  Dispatcher dispatcher(counting.specs, app);
  for (std::size_t levels : {kMaxPageJsonDepth, kMaxPageJsonDepth + 1}) {
    Json value = 1;
    // Each pass wraps the previous value in a one-element array, so the number of passes is the
    // nesting depth.
    for (std::size_t i = 0; i < levels; ++i) value = Json::array({std::move(value)});
    auto reply = std::make_shared<RecordingReply>();
    dispatcher.dispatch("now_cmd", Json{{"x", std::move(value)}}, reply, nullptr);
    Answer a = reply->wait_answer();
    // Tests both sides of the limit: the deepest allowed value runs the body and one level more
    // does not, which leaves a single run in total.
    EXPECT_EQ(a.kind == Answer::Kind::message, levels > kMaxPageJsonDepth) << levels;
  }
  EXPECT_EQ(counting.runs, 1);
}

// Shows the order of the checks. An unknown name wins over any fault in the arguments, even
// extreme nesting. For a known name, the shape matters only if the command reads arguments:
// desktop_platform accepts an array or a number, while keep_awake refuses an array.
TEST(PageInput, NamesComeFirstAndArgumentlessCommandsTakeAnything) {
  HostApp app;
  Dispatcher dispatcher(command_table(), app);
  struct Case {
    std::string text;
    Json envelope;
  };
  const Case cases[] = {
      {call_text("no_such", "[]"), Json{{"ok", false}, {"message", "Command no_such not found"}}},
      {call_text("no_such", "\"x\""),
       Json{{"ok", false}, {"message", "Command no_such not found"}}},
      {call_text("no_such", nested_text(100000, false)),
       Json{{"ok", false}, {"message", "Command no_such not found"}}},
      {call_text("desktop_platform", "[]"), Json{{"ok", true}, {"value", "windows"}}},
      {call_text("desktop_platform", "7"), Json{{"ok", true}, {"value", "windows"}}},
      {call_text("desktop_platform", "{\"x\":[1,2]}"), Json{{"ok", true}, {"value", "windows"}}},
      {call_text("keep_awake", "[]"),
       Json{{"ok", false}, {"message", "invalid args: expected an object of named arguments"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(send(dispatcher, c.text).envelope(), c.envelope) << c.text;
}

TEST(PageInput, RepeatedKeysAreRefusedWhereRequestsAreParsedStrictly) {
  HostApp app;  // no store and no bridge: a request that got past its reader answers a kind
  Dispatcher dispatcher(command_table(), app);
  const std::string owner = "\"owner\":\"8c1d3b3e-7f0a-4c55-9a43-2d1f0e6b7a10\"";
  struct Case {
    std::string text;
    std::string refusal;  // empty: not refused by the reader
  };
  // A repeat is refused inside the request and also when the request key itself is repeated, and
  // the message names the repeated field. The repeated key under "other" passes, because
  // local_store does not read that argument.
  const Case cases[] = {
      {call_text("local_store", R"({"request":{"op":"list","path":"a","path":"b"}})"),
       "invalid args `request` for command `local_store`: duplicate field `path`"},
      {call_text("local_store", R"({"request":{"op":"list","op":"exists","path":"a"}})"),
       "invalid args `request` for command `local_store`: duplicate field `op`"},
      {call_text("local_store", R"({"request":{"op":"list","path":"a"},"request":{"op":"x"}})"),
       "invalid args `request` for command `local_store`: duplicate field `request`"},
      {call_text("ble_operation", "{" + owner + R"(,"request":{"op":"state","op":"close"}})"),
       "invalid args `request` for command `ble_operation`: duplicate field `op`"},
      {call_text("local_store", R"({"request":{"op":"list","path":"a"},"other":{"k":1,"k":2}})"),
       ""},
      {call_text("ble_operation", "{" + owner + R"(,"request":{"op":"state"}})"), ""},
  };
  for (const auto& c : cases) {
    Answer a = send(dispatcher, c.text);
    if (c.refusal.empty()) {
      // With no store or bridge in the app, a host error shows that the request was read
      // successfully and failed only afterwards.
      EXPECT_EQ(a.kind, Answer::Kind::host_error) << c.text;
    } else {
      EXPECT_EQ(a.envelope(), (Json{{"ok", false}, {"message", c.refusal}})) << c.text;
    }
  }
}

TEST(PageInput, RefusalsShowOnlyAShortPrefixOfTheValue) {
  HostApp app;
  Dispatcher dispatcher(command_table(), app);
  // Five million characters, placed in turn as a value and as a field name, since a refusal may
  // quote either one.
  const std::string huge(5'000'000, 'x');
  const std::string owner = "\"owner\":\"8c1d3b3e-7f0a-4c55-9a43-2d1f0e6b7a10\"";
  const std::string texts[] = {
      call_text("keep_awake", "{\"active\":\"" + huge + "\"}"),
      call_text("privacy_settings", "{\"device\":\"" + huge + "\"}"),
      call_text("local_store", "{\"request\":{\"op\":\"" + huge + "\",\"path\":\"p\"}}"),
      call_text("local_store", "{\"request\":{\"op\":\"list\",\"path\":\"p\",\"" + huge + "\":1}}"),
      call_text("ble_open", "{\"owner\":\"" + huge + "\",\"events\":{\"__channel\":1}}"),
      call_text("ble_operation", "{" + owner + ",\"request\":{\"op\":\"" + huge + "\"}}"),
      call_text("ble_operation",
                "{" + owner + ",\"request\":{\"op\":\"state\",\"" + huge + "\":1}}"),
  };
  for (const auto& text : texts) {
    Answer a = send(dispatcher, text);
    EXPECT_EQ(a.kind, Answer::Kind::message) << text.substr(0, 60);
    EXPECT_LT(a.message.size(), 400u) << a.message.substr(0, 200);
    // Requires some of the value followed by an ellipsis, so a message that left the value out
    // altogether would fail as well. Failure output is trimmed for the same reason the messages
    // are: the text is huge.
    EXPECT_NE(a.message.find("xxxxxxxx\u2026"), std::string::npos) << a.message.substr(0, 200);
  }
}

TEST(PageJson, ReadingKeepsNothingBelowTheLimitAndNotesWhere) {
  PageJson read = read_page_json(R"({"id":)" + nested_text(100000, false) + R"(,"cmd":"x"})");
  ASSERT_TRUE(read.value.is_object());
  // The reader notes the top-level key where the limit was passed and carries on, so "cmd" after
  // the deep value is still read below.
  EXPECT_EQ(read.notes.too_deep, std::optional<std::string>("id"));
  // One level is added to the limit because the outer object is counted here as well as the value
  // under "id".
  EXPECT_FALSE(json_deeper_than(read.value, kMaxPageJsonDepth + 1));
  EXPECT_EQ(read.value.at("cmd"), "x");
  // Dropping the first brace leaves text that starts with a bare key and is not JSON. The result
  // is the library's discarded value, not a partly built object.
  PageJson broken = read_page_json(nested_text(100000, true).substr(1));
  EXPECT_TRUE(broken.value.is_discarded());
}

}  // namespace
}  // namespace velandro

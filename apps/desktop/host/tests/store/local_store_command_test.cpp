/*
 * Sends local_store requests through the command dispatcher and runtime and checks the answers the
 * page would see. Answers come in two forms: an envelope with a value or an error kind, and a
 * plain message for arguments that cannot be parsed. The fixture lends its store and volume to the
 * app, and each call waits for its reply, so the requests of a test run one after another. One
 * test replays a shared list of requests with their expected answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "../support/recording_reply.hpp"
#include "command/dispatcher.hpp"
#include "common/runtime.hpp"
#include "main/command_table.hpp"
#include "store_fixture.hpp"

namespace velandro::testing {
namespace {

using test_support::RecordingReply;

// local_store through the real dispatcher and runtime, as the page calls it.
class LocalStoreCommandTest : public StoreTest {
 protected:
  void SetUp() override {
    // Runs first because it sets up the store whose pointer is handed to the app below.
    StoreTest::SetUp();
    app_.runtime = &runtime_;
    app_.store = store_.get();
    app_.volume_info = &volume_;
  }
  // Stops the workers before the members they use are destroyed.
  void TearDown() override { runtime_.shutdown(); }

  Answer call(nlohmann::json args) {
    auto reply = std::make_shared<RecordingReply>();
    dispatcher_.dispatch("local_store", std::move(args), reply, nullptr);
    return reply->wait_answer();
  }

  Runtime runtime_{2, 1};
  HostApp app_;
  // Declared after app_, which it is built from. SetUp and one test change app_ later, so these
  // tests rely on the dispatcher seeing those changes.
  Dispatcher dispatcher_{command_table(), app_};
};

const std::string kRefusalPrefix = "invalid args `request` for command `local_store`: ";

TEST_F(LocalStoreCommandTest, AnswersValuesAndKindsAsEnvelopes) {
  EXPECT_EQ(call({{"request", req("directory", "d")}}).envelope(), ok());
  EXPECT_EQ(call({{"request", write_text("d/t", "x")}}).envelope(), ok());
  EXPECT_EQ(call({{"request", req("list", "d")}}).envelope(), ok({"t"}));
  EXPECT_EQ(call({{"request", write_text("d", "x")}}).envelope(), fails("invalid"));
  EXPECT_EQ(call({{"request", req("readText", "none")}}).envelope(), fails("storage"));
  volume_.answer = 77;
  EXPECT_EQ(call({{"request", req("capacity", "")}}).envelope(), ok(77));
}

TEST_F(LocalStoreCommandTest, UnparsableRequestsAreRefusedBeforeTheStoreIsLocked) {
  // With the store poisoned, anything that reaches it answers "storage"; a refusal proves the
  // request never got that far.
  volume_.throws = true;
  // The throwing volume makes this request fail inside the store and leaves the store poisoned for
  // the rest of the test.
  ASSERT_EQ(call({{"request", req("capacity", "")}}).envelope(), fails("storage"));
  struct Case {
    nlohmann::json args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {nlohmann::json::object(), "command local_store missing required key request"},
      {{{"request", "list"}}, "invalid type: string \"list\", expected a map"},
      {{{"request", nullptr}}, "invalid type: null, expected a map"},
      {{{"request", {{"op", "list"}}}}, "missing field `path`"},
      {{{"request", {{"op", "List"}, {"path", ""}}}}, "unknown variant `List`"},
      {{{"request", {{"op", "list"}, {"path", ""}, {"to", ""}}}},
       "unknown field `to`, expected `path`"},
      {{{"request", {{"op", "append"}, {"path", "j"}, {"text", 1}}}},
       "invalid type: integer `1`, expected a string"},
  };
  // Checks the fixed prefix and the specific reason separately, so the text between and after them
  // may vary.
  for (const auto& c : cases) {
    Answer answer = call(c.args);
    EXPECT_EQ(answer.kind, Answer::Kind::message) << c.args.dump();
    EXPECT_EQ(answer.message.substr(0, kRefusalPrefix.size()), kRefusalPrefix) << c.args.dump();
    EXPECT_NE(answer.message.find(c.message), std::string::npos) << answer.message;
  }
  // Shows that the store is still poisoned after all the cases. This request does not ask for the
  // capacity, so its failure comes from the poisoning.
  EXPECT_EQ(call({{"request", req("exists", "")}}).envelope(), fails("storage"));
}

TEST(LocalStoreCommand, IsATaskCommandSoTheDatabaseNeverBlocksTheMainThread) {
  auto table = command_table();
  auto it = std::find_if(table.begin(), table.end(),
                         [](const CommandSpec& spec) { return spec.name == "local_store"; });
  ASSERT_NE(it, table.end());
  EXPECT_EQ(it->mode, CommandMode::task);
}

TEST_F(LocalStoreCommandTest, WithoutAStoreEveryRequestIsStorage) {
  // Cleared after SetUp, to stand for a host whose store could not be opened.
  app_.store = nullptr;
  EXPECT_EQ(call({{"request", req("exists", "")}}).envelope(), fails("storage"));
}

// The shared contract: the same lines drive the web tier's fake store.
TEST_F(LocalStoreCommandTest, FollowsTheSharedStoreContract) {
  std::ifstream in(std::string(VELANDRO_SOURCE_DIR) + "/tests/fixtures/store-contract.jsonl");
  ASSERT_TRUE(in.good());
  std::string line;
  int number = 0;
  // All lines run against the same store, so a line may depend on the ones before it and their
  // order matters.
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    auto entry = nlohmann::json::parse(line);
    Answer answer = call({{"request", entry["request"]}});
    // A refused line is checked for the message form and its prefix alone. Other lines must match
    // their envelope exactly.
    if (entry.value("refused", false)) {
      EXPECT_EQ(answer.kind, Answer::Kind::message) << "line " << number;
      EXPECT_EQ(answer.message.substr(0, kRefusalPrefix.size()), kRefusalPrefix)
          << "line " << number;
    } else {
      EXPECT_EQ(answer.envelope(), entry["answer"]) << "line " << number << ": " << line;
    }
  }
  // Guards against a fixture cut short, which would otherwise pass with few or no checks. Blank
  // lines count too.
  EXPECT_GT(number, 50);
}

}  // namespace
}  // namespace velandro::testing

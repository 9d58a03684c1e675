/*
 * Spawns the harness binary as a child process and signs in against a scripted TLS server on
 * loopback. Requests go down one pipe and answers come back up another, one JSON object per line,
 * matched by id. The test is a single chain: the sign-in yields an access handle, that handle is
 * stored and read back through the vault, and it then authorises a backend call. Each step needs
 * the session the child remembered in the one before, so the order matters.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "../store/store_fixture.hpp"
#include "../support/tls_test_server.hpp"
#include "../vault/vault_fixture.hpp"
#include "gateway_fixture.hpp"

extern char** environ;

namespace velandro {
namespace {

using test_support::LoggedRequest;
using test_support::ScriptedReply;

// The headless harness as a child: the real dispatcher, gate, client and vault of the
// developer build, speaking JSON lines, over a loopback backend.
class HarnessProcess {
 public:
  // When a pipe or the spawn fails, pid_ stays or becomes -1 and started() answers false.
  HarnessProcess(const std::filesystem::path& data_dir, const std::filesystem::path& settings) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    // Were the child to keep the write end of its own input, it would never see end of input after
    // the parent closes in_.
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    const std::string dir = data_dir.string();
    const std::string file = settings.string();
    const char* argv[] = {VELANDRO_HARNESS_PATH, "--data-dir", dir.c_str(),
                          "--backend",           file.c_str(), nullptr};
    if (posix_spawn(&pid_, VELANDRO_HARNESS_PATH, &actions, nullptr, const_cast<char* const*>(argv),
                    environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; with from_child[1] still open here, line() would block
    // forever after the child died instead of reaching EOF.
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = fdopen(from_child[0], "r");
  }
  // The order matters: closing the input tells the child to finish, the wait has no timeout, and
  // the output stays readable until the child has gone.
  ~HarnessProcess() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (out_ != nullptr) fclose(out_);
  }
  bool started() const { return pid_ > 0 && out_ != nullptr; }

  nlohmann::json line() {
    std::string text;
    int c;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') text.push_back(static_cast<char>(c));
    // Text that does not parse, including the empty text at EOF, comes back as a discarded value
    // rather than an exception.
    return nlohmann::json::parse(text, nullptr, false);
  }
  nlohmann::json call(const std::string& cmd, const nlohmann::json& args) {
    const std::string text =
        nlohmann::json{{"id", ++next_id_}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return nullptr;
    for (;;) {
      // Lines with another id, or none (read as -1), are skipped; ids start at 1, so -1 never
      // matches.
      auto answer = line();
      if (answer.is_discarded()) return nullptr;
      if (answer.value("id", -1) == next_id_) return answer["answer"];
    }
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  FILE* out_ = nullptr;
  int next_id_ = 0;
};

TEST(HarnessGatewayTest, ASignInThroughTheHarnessKeepsRealTokensInTheHost) {
  // Writing to a child that has died then fails with an error, which call() turns into null,
  // instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  test_support::TlsTestServer server;
  server.handle([](const LoggedRequest& request) {
    if (request.target.starts_with("/auth/v1/token")) {
      nlohmann::json session = {
          {"access_token", testing::jwt_with_payload(R"({"exp":4000000000,"iat":7})")},
          {"refresh_token", "harness-real-refresh"},
          {"user", {{"id", "u1"}}}};
      return ScriptedReply{200, {{"Content-Type", "application/json"}}, session.dump()};
    }
    return ScriptedReply{200, {{"Content-Type", "application/json"}}, R"({"id":"u1"})"};
  });
  testing::TempFolder folder;
  const auto settings = folder.path() / "backend.json";
  // The temporary stream closes at the end of this statement, so the settings are on file before
  // the child starts.
  std::ofstream(settings) << nlohmann::json{
      {"url", server.origin()},
      {"publishableKey", testing::kTestKey},
      {"caFile", server.ca_file()},
      {"address", "127.0.0.1"},
      {"port", server.port()},
      {"hostedDomainSuffix", ".velandro.test"},
      {"publishableKeyPrefix",
       "sb_publishable_"}}.dump();
  HarnessProcess harness(folder.path() / "data", settings);
  ASSERT_TRUE(harness.started());
  ASSERT_EQ(harness.line(), (nlohmann::json{{"ready", true}}));

  auto login = harness.call(
      "rider_call",
      {{"id", "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
       {"request", testing::rider_request("POST", "/auth/v1/token", "grant_type=password", {},
                                          R"({"email":"a@b.c","password":"pw"})")}});
  ASSERT_EQ(login["ok"], true) << login.dump();
  auto session = nlohmann::json::parse(testing::unb64(login["value"]["body"]));
  const std::string handle = session["access_token"];
  EXPECT_TRUE(handle.starts_with("eyJ0eXAiOiJsb2NhbCJ9."));
  EXPECT_EQ(login.dump().find("harness-real-refresh"), std::string::npos);

  // Ends in 32 hex digits, the form of a session key, so the stored text must carry the handles
  // from the sign-in.
  const std::string key = "velandro.auth.production.session.0123456789abcdef0123456789abcdef";
  EXPECT_EQ(harness.call("secret_write", {{"key", key}, {"value", session.dump()}}),
            test_support::ok_value(nullptr));
  EXPECT_EQ(harness.call("secret_read", {{"key", key}}), test_support::ok_value(session.dump()));

  auto user = harness.call(
      "rider_call", {{"id", "7c9e6679-7425-40de-944b-e07fc1f90ae8"},
                     {"request", testing::rider_request("GET", "/auth/v1/user", "",
                                                        {{"authorization", "Bearer " + handle}})}});
  ASSERT_EQ(user["ok"], true) << user.dump();
  auto log = server.log();
  // Only the sign-in and the user request reached the server; the two secret commands sent
  // nothing.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[1].header("authorization")->starts_with("Bearer eyJhbGciOiJIUzI1NiIs"));
  // Off the list: refused in the harness, nothing sent.
  EXPECT_EQ(
      harness.call("rider_call",
                   {{"id", "7c9e6679-7425-40de-944b-e07fc1f90ae9"},
                    {"request", testing::rider_request("GET", "/rest/v1/secrets", "",
                                                       {{"authorization", "Bearer " + handle}})}}),
      test_support::failed("invalid"));
  EXPECT_EQ(server.request_count(), 2u);
}

}  // namespace
}  // namespace velandro

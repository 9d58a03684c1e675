/*
 * Sets up the gateway for tests, from command dispatch down to a real HTTPS exchange with a local
 * server. The constructor points the backend at that server and wires the parts into one HostApp.
 * Tests then build a request with rider_request, send it with rider_call or start_call, and may
 * first call signed_in to put a session in the vault.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "../support/command_fixture.hpp"
#include "../support/tls_test_server.hpp"
#include "../vault/vault_fixture.hpp"
#include "backend/backend.hpp"
#include "common/base64.hpp"
#include "vault/ingest_session.hpp"

namespace velandro::testing {

// The test server's origin must end in this suffix, or loading the settings fails and the
// constructor throws.
inline constexpr ProjectRules kTestRules{".velandro.test", "sb_publishable_"};
inline constexpr const char* kTestKey = "sb_publishable_test-key";

inline std::string b64(std::string_view text) {
  return base64_encode(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
// Invalid base64 gives a marker text instead of an exception, so a comparison fails and shows it.
inline std::string unb64(const nlohmann::json& text) {
  auto bytes = base64_decode_strict(text.get<std::string>());
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<not base64>";
}

inline nlohmann::json rider_request(std::string method, std::string path, std::string query = "",
                                    nlohmann::json headers = nlohmann::json::object(),
                                    std::optional<std::string> body = std::nullopt) {
  if (headers.is_null()) headers = nlohmann::json::object();  // a braced {} arrives as null
  nlohmann::json request = {
      {"method", method}, {"path", path}, {"query", query}, {"headers", headers}};
  // An empty string still produces a body member; only nullopt leaves it out.
  if (body) request["body"] = b64(*body);
  return request;
}

// The app's own composition of the gateway over a loopback HTTPS server with a test authority:
// the Backend with the product's limits, the Vault over an in-memory credential store, the
// runtime with its default workers.
class GatewayFixture : public ::testing::Test {
 protected:
  // The server is declared before the other members, so its address and certificate file are
  // available here.
  explicit GatewayFixture(HttpTimings timings = {}) {
    HttpEngineOptions options;
    options.ca_file = server.ca_file();
    options.resolve = {server.resolve_entry()};
    options.timings = timings;
    nlohmann::json settings = {{"url", server.origin()}, {"publishableKey", kTestKey}};
    auto loaded = load_backend_settings(settings.dump(), kTestRules, std::move(options));
    // Throws because googletest's fatal assertions cannot be used in a constructor.
    if (!loaded) throw std::runtime_error(loaded.error());
    backend = std::move(loaded).value();
    app.runtime = &runtime;
    app.main_thread = &main_thread.loop();
    app.backend = backend.get();
    app.vault = &vault.vault;
  }
  // Runs before any member is destroyed, so workers stop while the backend, vault and main loop
  // that HostApp points to still exist.
  ~GatewayFixture() override { runtime.shutdown(); }

  nlohmann::json rider_call(const nlohmann::json& request,
                            std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e") {
    return test_support::call(app, "rider_call", {{"id", id}, {"request", request}});
  }
  // Starts a call and answers its reply to wait on later.
  std::shared_ptr<test_support::RecordingReply> start_call(const nlohmann::json& request,
                                                           const std::string& id) {
    Dispatcher dispatcher(command_table(), app);
    // Shared with the dispatch, because the call may finish after this function has returned.
    auto reply = std::make_shared<test_support::RecordingReply>();
    dispatcher.dispatch("rider_call", {{"id", id}, {"request", request}}, reply, nullptr);
    return reply;
  }
  nlohmann::json cancel(const std::string& id) {
    return test_support::call(app, "cancel_call", {{"id", id}});
  }
  // A session the host ingested, as the page holds it.
  nlohmann::json signed_in(const std::string& bearer_claims = R"({"exp":4000000000,"iat":1})") {
    auto reply =
        login_reply(jwt_with_payload(bearer_claims), "real-refresh-" + std::to_string(++sessions_));
    // Kept before ingesting, which replaces the tokens in the reply with handles. Tests need the
    // real values to check what reaches the server.
    real_bearer = reply["access_token"];
    real_refresh = reply["refresh_token"];
    if (!ingest_session(vault.vault, reply).ok()) throw std::runtime_error("ingest");
    return reply;
  }

  test_support::TlsTestServer server;
  test_support::RunningMainThread main_thread;
  VaultFixture vault;
  Runtime runtime;  // shut down first, then the client stops
  std::unique_ptr<Backend> backend;
  HostApp app;
  std::string real_bearer;
  std::string real_refresh;

 private:
  // Numbers the refresh tokens from real-refresh-1, so sessions within one test differ.
  int sessions_ = 0;
};

}  // namespace velandro::testing

/*
 * Starts the backend in a temporary folder of its own, polls for the settings it writes, and then
 * hands out addresses, client options and requests built from them. The constructor returns only
 * once the settings hold a port and the control token has been read, so the accessors can rely on
 * settings_. Ordinary requests and control calls share one client, and both block the calling
 * thread until the reply arrives. The destructor works in a fixed order: client, child process,
 * folder.
 */
#pragma once

// The project's local backend (dev/backend, Node over HTTPS on loopback) as a child process for
// host tests: a fresh data folder, the settings file it writes, its control path, and the
// gateway's own client pointed at it through the backend's authority and a name-to-loopback
// entry.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend.hpp"
#include "backend/http_engine.hpp"

// POSIX leaves this declaration to the program; passing it to posix_spawn gives the child the
// test's own environment.
extern char** environ;

namespace velandro::test_support {

class LocalBackend {
 public:
  LocalBackend() {
    // The process id separates test processes running side by side, and the clock's tick count
    // separates instances within one process.
    folder_ = std::filesystem::temp_directory_path() /
              ("velandro-local-backend-" + std::to_string(::getpid()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder_);
    const std::string source = VELANDRO_SOURCE_DIR;
    // posix_spawn does no PATH search, so an override has to be a path to the program, not a bare
    // command name.
    const char* tsx_override = std::getenv("VELANDRO_TSX");
    const std::string tsx = tsx_override ? tsx_override : source + "/node_modules/.bin/tsx";
    const std::string settings_file = (folder_ / "settings.json").string();
    std::vector<std::string> args = {tsx,          source + "/dev/backend/main.ts",
                                     "--data",     (folder_ / "data").string(),
                                     "--settings", settings_file,
                                     "--port",     "0"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must stay unchanged until the spawn; the
    // null after the loop marks the end of the list.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (folder_ / "backend.log").string();
    // Descriptor 1 is opened first and then copied to 2, so output and errors share one file
    // position and do not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&pid_, tsx.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start the local backend with " + tsx);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      std::ifstream in(settings_file);
      if (in) {
        // Parsing without exceptions turns a half-written file into a discarded value, which is
        // not an object, so the loop simply tries again 50 ms later.
        settings_ = nlohmann::json::parse(in, nullptr, false);
        if (settings_.is_object() && settings_.contains("port")) break;
      }
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("the local backend did not start; see " + log);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Read once, without a retry: the keys file has to be complete by the time the settings show a
    // port.
    std::ifstream keys(folder_ / "data" / "keys.json");
    control_token_ = nlohmann::json::parse(keys)["controlToken"];
    // http_options() reads settings_, so the client can only be made after the loop above.
    auto client = HttpEngine::create(http_options());
    if (!client) throw std::runtime_error("client");
    control_client_ = std::move(client).value();
  }
  ~LocalBackend() {
    control_client_.reset();
    ::kill(pid_, SIGTERM);
    // Waiting for the exit reaps the child and keeps the folder in place until the process is
    // gone.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The error_code form reports a failed removal here instead of throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // A copy would signal the same child and delete the same folder a second time.
  LocalBackend(const LocalBackend&) = delete;
  LocalBackend& operator=(const LocalBackend&) = delete;

  std::string url() const { return settings_["url"]; }
  std::string publishable_key() const { return settings_["publishableKey"]; }
  std::string ca_file() const { return settings_["caFile"]; }
  int port() const { return settings_["port"]; }
  std::string host() const { return url().substr(8, url().rfind(':') - 8); }
  std::string resolve_entry() const {
    return host() + ":" + std::to_string(port()) + ":" + settings_["address"].get<std::string>();
  }
  std::string domain_suffix() const { return settings_["hostedDomainSuffix"]; }
  std::string key_prefix() const { return settings_["publishableKeyPrefix"]; }

  HttpEngineOptions http_options() const {
    HttpEngineOptions options;
    options.ca_file = ca_file();
    options.resolve = {resolve_entry()};
    return options;
  }
  // The Backend as setup builds it, over these settings.
  std::unique_ptr<Backend> load_backend() const {
    nlohmann::json project = {{"url", url()}, {"publishableKey", publishable_key()}};
    // Stored in members so that the strings passed below outlive this call; a later call assigns
    // them again.
    suffix_ = domain_suffix();
    prefix_ = key_prefix();
    auto loaded = load_backend_settings(project.dump(), {suffix_, prefix_}, http_options());
    if (!loaded) throw std::runtime_error(loaded.error());
    return std::move(loaded).value();
  }

  // One request answered in full; `location` and `content-type` headers are kept.
  HttpReply request(const std::string& method, const std::string& target,
                    std::optional<std::string> body = std::nullopt,
                    std::vector<HttpHeader> headers = {}) {
    HttpRequest request;
    request.method = method;
    // A full address, such as one taken from a `location` header, is used as it is; anything else
    // is appended to the backend's URL and should start with a slash.
    request.url = target.starts_with("https://") ? target : url() + target;
    request.headers = std::move(headers);
    if (body) {
      request.headers.push_back({"content-type", SecretText("application/json")});
      request.body = SecretText(*body);
    }
    request.reply_limit = 16 * 1024 * 1024;
    request.keep_headers = {"location", "content-type"};
    std::promise<Result<HttpReply>> answer;
    // The callback refers to the promise on this stack frame, which stays alive because get()
    // below blocks until the answer is set.
    control_client_->start(std::move(request),
                           [&answer](Result<HttpReply> reply) { answer.set_value(reply); });
    auto reply = answer.get_future().get();
    if (!reply) throw std::runtime_error("request to the local backend failed: " + target);
    return std::move(reply).value();
  }
  nlohmann::json control(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nullptr) {
    // A null body, the default, sends neither a body nor a content type.
    auto reply = this->request(method, "/__control/v1/" + path,
                               body.is_null() ? std::nullopt : std::optional(body.dump()),
                               {{"x-control-token", SecretText(control_token_)}});
    // Redirects count as failures too, since any status from 300 up throws.
    if (reply.status >= 300) throw std::runtime_error("control " + path + " failed");
    // A reply that is not JSON, an empty one included, comes back as a discarded value, not as an
    // exception.
    return nlohmann::json::parse(reply.body.view(), nullptr, false);
  }
  // What the backend received since the last reset.
  nlohmann::json log() { return control("GET", "log"); }
  void fault(const nlohmann::json& fault) { control("POST", "faults", fault); }
  void realtime(const nlohmann::json& fault) { control("POST", "realtime", fault); }

  // Compares names exactly, case included, and returns the first match; a missing header and an
  // empty one both give an empty string.
  static std::string header_of(const HttpReply& reply, std::string_view name) {
    for (const auto& [n, v] : reply.headers) {
      if (n == name) return v;
    }
    return {};
  }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  nlohmann::json settings_;
  std::string control_token_;
  // Mutable because load_backend(), a const method, fills them.
  mutable std::string suffix_;
  mutable std::string prefix_;
  std::unique_ptr<HttpEngine> control_client_;
};

}  // namespace velandro::test_support

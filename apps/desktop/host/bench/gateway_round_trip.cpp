// The gateway's own cost: a small REST read through rider_call (the page's JSON message in, the
// answer envelope out, through the gate, the client thread and back), median and p99 over 1,000
// calls, beside the same request made with libcurl directly on a reused handle. Then 64 calls at
// once against a backend that holds each answer 50 ms: they finish together, and the host's
// thread count does not grow with them.
//
// The backend is the local backend (dev/backend, Node over HTTPS with its own authority), run as
// a child process, so this process's threads are the host's alone. A session is made through the
// gate (sign-up and the e-mail code); the direct requests use its real token.
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend.hpp"
#include "bench_folder.hpp"
#include "command/dispatcher.hpp"
#include "common/base64.hpp"
#include "common/runtime.hpp"
#include "main/command_table.hpp"
#include "platform/sim/memory_credential_store.hpp"
#include "vault/ingest_session.hpp"
#include "vault/vault.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the backend
// process inherits this process's environment.
extern char** environ;

namespace velandro::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 1000;
// Rounds 0 to 49 run but are not recorded, so connection set-up and other first-use costs stay out
// of the samples; rounds 50 to 1049 give the 1000 that count.
constexpr int kWarmUp = 50;
// Used both for the number of delays ordered from the backend and for the number of calls sent, so
// that the two match.
constexpr int kConcurrent = 64;
// Applied to the ratio of the medians; the p99 ratio is printed without a target.
constexpr double kOverheadTarget = 1.3;

// Keeps the answer as the text of its envelope. The dump happens on the answering thread before
// wait() can return, so the cost of serialising is part of each gate sample. The dump is done
// before the lock is taken, and one object serves one call because text_ is never cleared.
class SerialisingReply final : public ReplyPort {
 public:
  void answer(Answer answer) override {
    std::string text = answer.envelope().dump();
    std::lock_guard<std::mutex> hold(mutex_);
    text_ = std::move(text);
    done_.notify_all();
  }
  std::string wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [&] { return text_.has_value(); });
    return *text_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<std::string> text_;
};

// Reads the kernel's own count from the "Threads:" line; the 8 skips that label, and stol skips
// the blanks after it. Gives -1 when no such line is found.
long thread_count() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stol(line.substr(8));
  }
  return -1;
}

// Rounds to the nearest rank. With 1000 values, p 0.5 gives 0.5 * 999 + 0.5 = 500 and p 0.99 gives
// 989.51, cut to index 989. The list must not be empty, since size() - 1 would wrap round.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

struct ServerInfo {
  std::string ca_file;
  // In libcurl's HOST:PORT:ADDRESS form, used by the gate's client and by the direct requests
  // alike.
  std::string resolve;
  std::string origin;
  std::string publishable_key;
  std::string suffix;
  std::string prefix;
  std::string control_token;
};

std::optional<nlohmann::json> read_json(const std::filesystem::path& file) {
  std::ifstream in(file);
  // Parses without exceptions, so a missing or half-written file comes back as nullopt and the
  // polling caller can simply try again.
  auto json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

// Starts the local backend; answers its settings once it wrote them.
std::optional<ServerInfo> start_local_backend(const std::filesystem::path& folder, pid_t& child) {
  const char* source = std::getenv("VELANDRO_SOURCE_DIR");
  const std::filesystem::path root = source != nullptr ? source : ".";
  const std::string tsx = (root / "node_modules/.bin/tsx").string();
  const std::string main_ts = (root / "dev/backend/main.ts").string();
  const std::string data = (folder / "backend").string();
  const std::string settings = (folder / "settings.json").string();
  // The list has to end in a null pointer. The port is asked for as 0, and the one really in use
  // is read back from the settings file.
  const char* argv[] = {tsx.c_str(),      main_ts.c_str(), "--data", data.c_str(), "--settings",
                        settings.c_str(), "--port",        "0",      nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Keeps the backend's standard output away from the printed figures; its error output still goes
  // where this process's does.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&child, tsx.c_str(), &actions, nullptr, const_cast<char* const*>(argv),
                  environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    // The pid is not to be relied on after a failed spawn; 0 tells run() that there is no process
    // to stop.
    child = 0;
    return std::nullopt;
  }
  posix_spawn_file_actions_destroy(&actions);
  // 600 tries with 100 ms between them, so the wait ends after about a minute.
  for (int i = 0; i < 600; ++i) {
    std::error_code error;
    // For a missing file file_size() returns the largest possible number, which is above 0, so the
    // error code has to be checked as well.
    if (std::filesystem::file_size(settings, error) > 0 && !error) {
      auto json = read_json(settings);
      auto keys = read_json(folder / "backend" / "keys.json");
      // Both files must parse and the settings must hold the url; otherwise the loop goes round
      // again.
      if (json && keys && json->contains("url")) {
        ServerInfo info;
        info.origin = (*json)["url"];
        info.ca_file = (*json)["caFile"];
        info.publishable_key = (*json)["publishableKey"];
        info.suffix = (*json)["hostedDomainSuffix"];
        info.prefix = (*json)["publishableKeyPrefix"];
        const std::string host = info.origin.substr(8, info.origin.rfind(':') - 8);
        info.resolve = host + ":" + std::to_string((*json)["port"].get<int>()) + ":" +
                       (*json)["address"].get<std::string>();
        info.control_token = (*keys)["controlToken"];
        return info;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The child may still be running here. Its pid stays in the caller's variable, so run() can stop
  // it.
  return std::nullopt;
}

// One request to the backend's test control path, with libcurl alone.
std::optional<std::string> control(const ServerInfo& server, const std::string& method,
                                   const std::string& path, const std::string& body = "") {
  CURL* easy = curl_easy_init();
  curl_slist* resolve = curl_slist_append(nullptr, server.resolve.c_str());
  curl_slist* headers =
      curl_slist_append(nullptr, ("x-control-token: " + server.control_token).c_str());
  headers = curl_slist_append(headers, "content-type: application/json");
  const std::string url = server.origin + "/__control/v1" + path;
  std::string out;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CAINFO, server.ca_file.c_str());
  // Sends the host name to the backend's address without a DNS lookup, while the URL keeps the
  // name that the certificate is checked against.
  curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  // libcurl keeps the pointer and does not copy the body, so body has to outlive the transfer
  // below.
  if (method != "GET") curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  // The plus sign turns the lambda into a plain function pointer, which a variadic call such as
  // curl_easy_setopt needs.
  curl_easy_setopt(
      easy, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* o) {
        static_cast<std::string*>(o)->append(d, s * n);
        return s * n;
      });
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &out);
  // This is about the transfer alone: a reply with an HTTP error status still counts as done and
  // its body is returned.
  const bool ok = curl_easy_perform(easy) == CURLE_OK;
  curl_slist_free_all(headers);
  curl_slist_free_all(resolve);
  curl_easy_cleanup(easy);
  if (!ok) return std::nullopt;
  return out;
}

// Stores blanks of the same length in place of the content. It has to report the full size,
// because libcurl ends a transfer when the callback returns any other number.
size_t discard(char*, size_t size, size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(size * count, ' ');
  return size * count;
}

// The same read with libcurl alone: one reused easy handle, the same headers.
class DirectRead {
 public:
  DirectRead(const ServerInfo& server, const std::string& bearer)
      : easy_(curl_easy_init()), resolve_(curl_slist_append(nullptr, server.resolve.c_str())) {
    headers_ = curl_slist_append(nullptr, ("apikey: " + server.publishable_key).c_str());
    headers_ = curl_slist_append(headers_, ("authorization: Bearer " + bearer).c_str());
    headers_ = curl_slist_append(headers_, "accept: application/json");
    // The same path and query as rest_read(); the two have to change together or the ratio
    // compares different requests.
    url_ = server.origin + "/rest/v1/rides?select=id&limit=1";
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_CAINFO, server.ca_file.c_str());
    curl_easy_setopt(easy_, CURLOPT_RESOLVE, resolve_);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &sink_);
  }
  // Not copyable, because the object owns the handle and both lists, and the handle holds the
  // address of this object's sink_.
  DirectRead(const DirectRead&) = delete;
  DirectRead& operator=(const DirectRead&) = delete;
  ~DirectRead() {
    curl_slist_free_all(headers_);
    curl_slist_free_all(resolve_);
    curl_easy_cleanup(easy_);
  }

  // Repeats the request on the same handle, which lets libcurl keep its connection open from one
  // call to the next.
  bool once() {
    sink_.clear();
    return curl_easy_perform(easy_) == CURLE_OK;
  }

 private:
  CURL* easy_;
  curl_slist* resolve_;
  curl_slist* headers_ = nullptr;
  std::string url_;
  std::string sink_;
};

nlohmann::json rider_message(const std::string& id, nlohmann::json request) {
  return {{"cmd", "rider_call"}, {"args", {{"id", id}, {"request", std::move(request)}}}};
}

// The session's handle stands where a bearer token would. DirectRead sends the real token that
// measure() looks up with the same handle.
nlohmann::json rest_read(const std::string& handle) {
  return {{"method", "GET"},
          {"path", "/rest/v1/rides"},
          {"query", "select=id&limit=1"},
          {"headers", {{"authorization", "Bearer " + handle}, {"accept", "application/json"}}}};
}

// The body travels as base64 because the message is JSON text while a request body is plain bytes;
// reply_body() undoes the same step for answers.
nlohmann::json json_post(const std::string& path, const std::string& query,
                         const nlohmann::json& body) {
  const std::string text = body.dump();
  return {{"method", "POST"},
          {"path", path},
          {"query", query},
          {"headers", {{"content-type", "application/json"}}},
          {"body", base64_encode(std::span<const std::uint8_t>(
                       reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))}};
}

std::string call_id(int n) {
  // 36 characters of id and the closing zero. The number is padded to 12 digits, so 7 ends in
  // "000000000007", and an int never needs more than that.
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return text;
}

// Unwraps two layers: the envelope's ok flag, then the base64 body inside its value. A body that
// is not JSON comes back as a discarded value and not as nullopt, which is why measure() also asks
// whether the token field is there.
std::optional<nlohmann::json> reply_body(const std::string& envelope) {
  auto answer = nlohmann::json::parse(envelope, nullptr, false);
  if (answer.is_discarded() || answer.value("ok", false) != true) return std::nullopt;
  auto bytes = base64_decode_strict(answer["value"]["body"].get<std::string>());
  if (!bytes) return std::nullopt;
  return nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
}

int measure(const ServerInfo& server) {
  HttpEngineOptions options;
  // The gate's client gets the same authority file and host mapping as the direct requests, so
  // both reach the same backend in the same way.
  options.ca_file = server.ca_file;
  options.resolve = {server.resolve};
  const nlohmann::json settings = {{"url", server.origin},
                                   {"publishableKey", server.publishable_key}};
  auto backend = load_backend_settings(settings.dump(), {server.suffix, server.prefix}, options);
  if (!backend) {
    std::printf("FAILED: %s\n", backend.error().c_str());
    return 1;
  }
  // Declared before the vault, which is given its executor, so the runtime is destroyed after the
  // vault.
  Runtime runtime;
  MemoryCredentialStore credentials;
  Vault vault(credentials, runtime.blocking_executor());
  HostApp app;
  app.runtime = &runtime;
  app.backend = backend->get();
  app.vault = &vault;
  Dispatcher dispatcher(command_table(), app);
  int next_id = 0;
  // Returns without waiting, so the same helper serves the calls made one by one and the 64 made
  // together. Each call gets a new id, and the reply is shared so that it lives until both sides
  // are done with it.
  auto once = [&](const nlohmann::json& request) {
    auto reply = std::make_shared<SerialisingReply>();
    dispatcher.dispatch_message(rider_message(call_id(++next_id), request).dump(), reply, nullptr);
    return reply;
  };

  // A session through the gate: sign-up, then the e-mail code.
  const std::string email = "bench-" + std::to_string(::getpid()) + "@example.com";
  once(json_post("/auth/v1/signup", "", {{"email", email}, {"password", "pedal-hard-42"}}))->wait();
  auto mail = control(server, "GET", "/mail?email=" + email);
  auto codes = mail ? nlohmann::json::parse(*mail, nullptr, false) : nlohmann::json();
  // The type is checked before the lookup, so a failed transfer or an unreadable reply ends here
  // with a message.
  if (!codes.is_object() || codes["codes"].empty()) {
    std::printf("FAILED: no sign-up code\n");
    return 1;
  }
  const std::string code = codes["codes"].back()["code"];
  auto session = reply_body(once(json_post("/auth/v1/verify", "",
                                           {{"type", "signup"}, {"email", email}, {"token", code}}))
                                ->wait());
  if (!session || !session->contains("access_token")) {
    std::printf("FAILED: no session\n");
    return 1;
  }
  const std::string handle = (*session)["access_token"];
  // The page-side handle is exchanged for the real token, since the direct requests go to the
  // backend without the gate.
  auto bearer = access_token_for(vault, handle);
  if (!bearer) return 1;

  int status = 0;
  // The two kinds of read take turns, each going first every other round, so that both meet the
  // backend equally warm and any drift of the machine falls on both.
  DirectRead direct(server, std::string(bearer->view()));
  std::vector<double> gate;
  std::vector<double> curl;
  for (int i = 0; i < kCalls + kWarmUp; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      // In round 0 turn 0 is the gate and turn 1 is libcurl; in round 1 turn 0 is libcurl and turn
      // 1 is the gate.
      const bool through_gate = (turn == 0) == (i % 2 == 0);
      auto start = Clock::now();
      if (through_gate) {
        // Building the message, dispatching it and waiting for the serialised answer all lie
        // inside the timed stretch.
        const std::string answer = once(rest_read(handle))->wait();
        if (answer.find("\"status\":200") == std::string::npos) {
          std::printf("FAILED: the gate answered %s\n", answer.c_str());
          return 1;
        }
      } else if (!direct.once()) {
        std::printf("FAILED: the direct libcurl request failed\n");
        return 1;
      }
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      if (i >= kWarmUp) (through_gate ? gate : curl).push_back(us);
    }
  }
  const double gate_median = percentile(gate, 0.5);
  const double gate_p99 = percentile(gate, 0.99);
  const double curl_median = percentile(curl, 0.5);
  const double curl_p99 = percentile(curl, 0.99);
  // A gate median of 360 us over a direct median of 300 us gives 1.20, which meets the target.
  const double ratio = gate_median / curl_median;
  std::printf("gate round trip, %d REST reads: median %.0f us, p99 %.0f us\n", kCalls, gate_median,
              gate_p99);
  std::printf("libcurl directly, %d REST reads: median %.0f us, p99 %.0f us\n", kCalls, curl_median,
              curl_p99);
  std::printf("gate / direct (median): %.2f x (target <= %.1f x)%s\n", ratio, kOverheadTarget,
              ratio <= kOverheadTarget ? "" : "  OVER TARGET");
  std::printf("gate / direct (p99): %.2f x\n", gate_p99 / curl_p99);
  if (ratio > kOverheadTarget) status = 1;

  // 64 at once, each held 50 ms by the backend.
  const nlohmann::json delay = {{"path", "/rest/v1/rides"},
                                {"times", kConcurrent},
                                {"fault", {{"kind", "delay"}, {"ms", 50}}}};
  // The delay has to be in place before the first of the concurrent calls goes out.
  if (!control(server, "POST", "/faults", delay.dump())) return 1;
  // Taken after all the single reads, so threads the host started for those are already in the
  // count.
  const long threads_before = thread_count();
  long threads_peak = threads_before;
  auto start = Clock::now();
  std::vector<std::shared_ptr<SerialisingReply>> replies;
  // Nothing is waited for in this loop, so all the calls are sent before the first answer is
  // collected.
  for (int i = 0; i < kConcurrent; ++i) replies.push_back(once(rest_read(handle)));
  threads_peak = std::max(threads_peak, thread_count());
  int answered = 0;
  // Waits in sending order; a reply that came early returns at once, so the order does not
  // lengthen the total. The thread count is sampled after each one.
  for (auto& reply : replies) {
    answered += reply->wait().find("\"status\":200") != std::string::npos ? 1 : 0;
    threads_peak = std::max(threads_peak, thread_count());
  }
  // One after another the holds alone would take 64 * 50 = 3200 ms. A total of 75 ms prints as
  // 1.50 x. The time is reported but does not affect the exit status.
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf(
      "%d concurrent REST reads held 50 ms each: %d answered in %.0f ms (%.2f x one call's "
      "hold); host threads %ld before, %ld at most while they ran\n",
      kConcurrent, answered, wall, wall / 50.0, threads_before, threads_peak);
  if (answered != kConcurrent || threads_peak > threads_before) status = 1;
  // Stopped while the vault, the backend and the dispatcher still exist.
  runtime.shutdown();
  return status;
}

int run() {
  // Declared first, so the folder is removed last, after the backend that keeps its data there has
  // ended.
  BenchFolder folder("gateway");
  pid_t child = 0;
  auto server = start_local_backend(folder.path(), child);
  int status = 1;
  if (server) {
    status = measure(*server);
  } else {
    std::printf("FAILED: the local backend did not start\n");
  }
  // Also reached when the backend was started but never wrote its settings.
  if (child > 0) {
    ::kill(child, SIGTERM);
    // Waits for the process to end, so that it no longer writes to the folder when that is
    // deleted, and leaves no zombie behind.
    waitpid(child, nullptr, 0);
  }
  return status;
}

}  // namespace
}  // namespace velandro::bench

int main() { return velandro::bench::run(); }

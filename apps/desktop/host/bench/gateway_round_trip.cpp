// The gateway's own cost: a small REST read through rider_call (the page's JSON message in, the
// answer envelope out, through the gate, the client thread and back), median and p99 over 1,000
// calls, beside the same request made with libcurl directly on a reused handle. Then 64 calls at
// once against a backend that holds each answer 50 ms: they finish together, and the host's
// thread count does not grow with them.
//
// The backend is a loopback HTTPS server with its own test authority, run in a child process so
// that this process's threads are the host's alone.
#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/tls_test_server.hpp"
#include "backend/backend.hpp"
#include "command/dispatcher.hpp"
#include "common/runtime.hpp"
#include "main/command_table.hpp"
#include "platform/sim/memory_credential_store.hpp"
#include "vault/ingest_session.hpp"
#include "vault/vault.hpp"

namespace velandro::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 1000;
constexpr int kConcurrent = 64;
constexpr const char* kKey = "sb_publishable_bench-key";
constexpr double kOverheadTarget = 1.3;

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

long thread_count() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stol(line.substr(8));
  }
  return -1;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

struct ServerInfo {
  unsigned short port = 0;
  std::string ca_file;
  std::string resolve;
  std::string origin;
};

// Runs the backend in a child; answers its address. The child ends when `control` closes.
std::optional<ServerInfo> start_server_process(pid_t& child, int& control) {
  int info_pipe[2];
  int control_pipe[2];
  if (pipe(info_pipe) != 0 || pipe(control_pipe) != 0) return std::nullopt;
  child = fork();
  if (child == 0) {
    close(info_pipe[0]);
    close(control_pipe[1]);
    test_support::TlsTestServer server;
    server.handle([](const test_support::LoggedRequest& request) {
      if (request.target.find("slow") != std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return test_support::ScriptedReply{
          200, {{"Content-Type", "application/json"}}, R"([{"id":1,"name":"ride"}])"};
    });
    const std::string line = std::to_string(server.port()) + " " + server.ca_file() + "\n";
    if (write(info_pipe[1], line.data(), line.size()) < 0) _exit(1);
    close(info_pipe[1]);
    char byte;
    while (read(control_pipe[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(info_pipe[1]);
  close(control_pipe[0]);
  control = control_pipe[1];
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(info_pipe[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.find('\n') != std::string::npos) break;
  }
  close(info_pipe[0]);
  auto space = text.find(' ');
  if (space == std::string::npos) return std::nullopt;
  ServerInfo info;
  info.port = static_cast<unsigned short>(std::stoi(text.substr(0, space)));
  info.ca_file = text.substr(space + 1, text.find('\n') - space - 1);
  info.resolve = "proj.velandro.test:" + std::to_string(info.port) + ":127.0.0.1";
  info.origin = "https://proj.velandro.test:" + std::to_string(info.port);
  return info;
}

size_t discard(char*, size_t size, size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(size * count, ' ');
  return size * count;
}

// The same read with libcurl alone: one reused easy handle, the same headers.
std::optional<std::vector<double>> direct_curl(const ServerInfo& server,
                                               const std::string& bearer) {
  CURL* easy = curl_easy_init();
  curl_slist* resolve = curl_slist_append(nullptr, server.resolve.c_str());
  curl_slist* headers = curl_slist_append(nullptr, (std::string("apikey: ") + kKey).c_str());
  headers = curl_slist_append(headers, ("authorization: Bearer " + bearer).c_str());
  headers = curl_slist_append(headers, "accept: application/json");
  const std::string url = server.origin + "/rest/v1/rides?select=*";
  std::string sink;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CAINFO, server.ca_file.c_str());
  curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  std::vector<double> times;
  bool ok = true;
  for (int i = 0; i < kCalls + 50 && ok; ++i) {
    sink.clear();
    auto start = Clock::now();
    ok = curl_easy_perform(easy) == CURLE_OK;
    if (i >= 50)
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  curl_slist_free_all(headers);
  curl_slist_free_all(resolve);
  curl_easy_cleanup(easy);
  if (!ok) return std::nullopt;
  return times;
}

std::string call_message(const std::string& id, const std::string& query,
                         const std::string& handle) {
  nlohmann::json message = {
      {"cmd", "rider_call"},
      {"args",
       {{"id", id},
        {"request",
         {{"method", "GET"},
          {"path", "/rest/v1/rides"},
          {"query", query},
          {"headers", {{"authorization", "Bearer " + handle}, {"accept", "application/json"}}}}}}}};
  return message.dump();
}

std::string call_id(int n) {
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return text;
}

int run() {
  pid_t child = 0;
  int control = -1;
  auto server = start_server_process(child, control);
  if (!server) {
    std::printf("FAILED: the loopback backend did not start\n");
    return 1;
  }
  int status = 0;
  {
    HttpEngineOptions options;
    options.ca_file = server->ca_file;
    options.resolve = {server->resolve};
    const nlohmann::json settings = {{"url", server->origin}, {"publishableKey", kKey}};
    auto backend =
        load_backend_settings(settings.dump(), {".velandro.test", "sb_publishable_"}, options);
    if (!backend) {
      std::printf("FAILED: %s\n", backend.error().c_str());
      return 1;
    }
    Runtime runtime;
    MemoryCredentialStore credentials;
    Vault vault(credentials, runtime.blocking_executor());
    HostApp app;
    app.runtime = &runtime;
    app.backend = backend->get();
    app.vault = &vault;
    Dispatcher dispatcher(command_table(), app);

    const std::string bearer =
        "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjQwMDAwMDAwMDAsImlhdCI6MX0.c2lnbmF0dXJl";
    nlohmann::json session = {{"access_token", bearer}, {"refresh_token", "bench-refresh"}};
    if (!ingest_session(vault, session).ok()) return 1;
    const std::string handle = session["access_token"];

    auto once = [&](int n, const std::string& query) {
      auto reply = std::make_shared<SerialisingReply>();
      dispatcher.dispatch_message(call_message(call_id(n), query, handle), reply, nullptr);
      return reply;
    };
    std::vector<double> gate;
    for (int i = 0; i < kCalls + 50; ++i) {
      auto start = Clock::now();
      const std::string answer = once(i, "select=*")->wait();
      if (answer.find("\"status\":200") == std::string::npos) {
        std::printf("FAILED: the gate answered %s\n", answer.c_str());
        status = 1;
        break;
      }
      if (i >= 50)
        gate.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    auto direct = direct_curl(*server, bearer);
    if (!direct) {
      std::printf("FAILED: the direct libcurl request failed\n");
      status = 1;
    }
    if (status == 0) {
      const double gate_median = percentile(gate, 0.5);
      const double gate_p99 = percentile(gate, 0.99);
      const double curl_median = percentile(*direct, 0.5);
      const double curl_p99 = percentile(*direct, 0.99);
      const double ratio = gate_median / curl_median;
      std::printf("gate round trip, %d calls: median %.0f us, p99 %.0f us\n", kCalls, gate_median,
                  gate_p99);
      std::printf("libcurl directly, %d calls: median %.0f us, p99 %.0f us\n", kCalls, curl_median,
                  curl_p99);
      std::printf("gate / direct (median): %.2f x (target <= %.1f x)%s\n", ratio, kOverheadTarget,
                  ratio <= kOverheadTarget ? "" : "  OVER TARGET");
      std::printf("gate / direct (p99): %.2f x\n", gate_p99 / curl_p99);
      if (ratio > kOverheadTarget) status = 1;
    }

    // 64 at once, each held 50 ms by the backend.
    const long threads_before = thread_count();
    long threads_peak = threads_before;
    auto start = Clock::now();
    std::vector<std::shared_ptr<SerialisingReply>> replies;
    for (int i = 0; i < kConcurrent; ++i) replies.push_back(once(5000 + i, "select=slow"));
    threads_peak = std::max(threads_peak, thread_count());
    int answered = 0;
    for (auto& reply : replies) {
      answered += reply->wait().find("\"status\":200") != std::string::npos ? 1 : 0;
      threads_peak = std::max(threads_peak, thread_count());
    }
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf(
        "%d concurrent calls held 50 ms each: %d answered in %.0f ms (%.2f x one call's "
        "hold); host threads %ld before, %ld at most while they ran\n",
        kConcurrent, answered, wall, wall / 50.0, threads_before, threads_peak);
    if (answered != kConcurrent || threads_peak > threads_before) status = 1;
    runtime.shutdown();
  }
  close(control);
  waitpid(child, nullptr, 0);
  return status;
}

}  // namespace
}  // namespace velandro::bench

int main() { return velandro::bench::run(); }

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "common/secret_text.hpp"

namespace velandro {

// The client's time-outs: connecting, and the whole exchange from sending to the end of the
// body. There is no separate read time-out.
struct HttpTimings {
  std::chrono::milliseconds connect{12'000};
  std::chrono::milliseconds total{90'000};
};

// How the engine reaches the backend. The defaults are the release client's: the system's
// certificate authorities and the system's resolver. Tests and the developer build pass the
// local backend's authority and a name-to-loopback map ("host:port:127.0.0.1").
struct HttpEngineOptions {
  std::optional<std::string> ca_file;
  std::vector<std::string> resolve;
  HttpTimings timings;
};

struct HttpHeader {
  std::string name;
  SecretText value;  // may carry a real token
};

struct HttpRequest {
  std::string method;  // upper case
  std::string url;     // absolute https address
  std::vector<HttpHeader> headers;
  std::optional<SecretText> body;  // none: no body at all
  // The most body bytes accepted; a declared or read length beyond it is a failure.
  std::size_t reply_limit = 0;
  // The answer headers kept (lower-case names), each with its first value, and only when the
  // value is visible ASCII and tabs.
  std::vector<std::string> keep_headers;
};

struct HttpReply {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  SecretText body;
};

// Runs every backend exchange on one libcurl multi handle driven by one thread of its own, so
// any number of calls run without a thread each and a cancelled call's connection is dropped at
// once. Redirects are never followed, only https is spoken, libcurl's verbose mode stays off and
// nothing of a request or an answer is logged.
class HttpEngine {
 public:
  using Done = std::function<void(Result<HttpReply>)>;

  // "network" when libcurl cannot be set up.
  static Result<std::unique_ptr<HttpEngine>> create(HttpEngineOptions options = {});
  ~HttpEngine();
  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;

  // Starts an exchange; `done` runs once on the engine's thread with the answer, or "network"
  // for a transport failure, a time-out, an over-limit body or a request that cannot be sent.
  // Answers an id for cancel().
  std::uint64_t start(HttpRequest request, Done done);

  // Abandons the exchange: its connection is closed and `done` is never called. An unknown or
  // finished id is ignored.
  void cancel(std::uint64_t id);

  // Exchanges currently running (for tests and benchmarks).
  std::size_t running();

  struct Impl;

 private:
  explicit HttpEngine(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velandro

#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "backend/backend.hpp"
#include "common/host_error.hpp"
#include "platform/opener.hpp"
#include "provider/sign_in_settings.hpp"
#include "vault/vault.hpp"

namespace velandro {

// How one browser sign-in ended.
struct SignInOutcome {
  enum class Kind {
    session,    // `session` holds {"kind":"session", access and refresh handles}
    cancelled,  // cancel(), the overall deadline, or the provider's refusal
    unbound,    // the listener's port could not be bound
    failed,     // `error` says why
  };
  Kind kind = Kind::failed;
  nlohmann::json session;
  HostError error = HostError::network;
};

struct SignInPorts {
  Backend& backend;
  Vault& vault;
  Opener& opener;
  Provider provider;
  boost::asio::any_io_executor executor;
  SignInTimings timings;
};

// One browser sign-in (states: binding, browser opened, waiting, exchanging, done):
//   1. bind 127.0.0.1:55331 (taken: unbound);
//   2. make the callback path and the PKCE pair, open the authorize address in the default
//      browser ("network" when it cannot be opened);
//   3. serve connections one at a time: a peer outside 127.0.0.0/8 and ::1 is closed at once; the
//      head (at most 8,192 bytes up to the blank line, valid UTF-8) must arrive and the answer be
//      written within the per-connection time, else the connection is closed unanswered; anything
//      but the callback gets "404 Not Found" and the wait goes on; the callback gets the page;
//   4. exchange the code for a session at the backend.
// Everything runs on one strand of the runtime with its timers; no thread waits for the browser or
// the network. `done` runs exactly once, on that strand; the listener is closed before it runs.
class SignInRun : public std::enable_shared_from_this<SignInRun> {
 public:
  using Done = std::function<void(SignInOutcome)>;

  static std::shared_ptr<SignInRun> create(SignInPorts ports, Done done);
  ~SignInRun();

  void start();
  // From any thread; ends the run as cancelled unless it ended already.
  void cancel();

  struct State;

 private:
  explicit SignInRun(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velandro

/*
 * Runs one browser sign-in: it binds the loopback listener, opens the authorize address, serves
 * connections one at a time until the callback arrives, and trades the code for a session.
 * Handlers that touch State run on one strand, so it needs no lock. The deadline, a cancel, a
 * failure and success all end in finish, which reports once. Pending work holds a shared pointer
 * to the run, which keeps State alive behind the references passed around.
 */
#include "provider/sign_in_run.hpp"

// GCC 12 reports Asio's coroutine frame allocator (aligned_alloc with its own operator delete) as
// a mismatched pair; the pair is Asio's own and matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <optional>

#include "common/utf8.hpp"
#include "provider/callback_answer.hpp"
#include "provider/callback_request.hpp"
#include "provider/code_exchange.hpp"
#include "provider/loopback_peer.hpp"
#include "provider/pkce.hpp"

namespace velandro {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
// Makes an awaited operation return its error code in a tuple instead of throwing, so a failed
// connection does not unwind the accept loop.
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

struct SignInRun::State {
  State(SignInPorts p, Done d)
      : ports(std::move(p)),
        done(std::move(d)),
        strand(asio::make_strand(ports.executor)),
        acceptor(strand),
        deadline(strand) {}

  // Members are initialised in this order: the strand reads ports.executor, and the acceptor and
  // timer read the strand. Moving them would use a member before it exists.
  SignInPorts ports;
  Done done;
  asio::strand<asio::any_io_executor> strand;
  tcp::acceptor acceptor;
  asio::steady_timer deadline;
  SignInSecrets secrets;
  beast::tcp_stream* connection = nullptr;  // the one being served, if any
  std::optional<std::uint64_t> transfer;    // the running code exchange
  bool finished = false;
};

namespace {

SignInOutcome cancelled_outcome() { return {SignInOutcome::Kind::cancelled, nullptr, {}}; }
SignInOutcome failed_outcome(HostError error) {
  return {SignInOutcome::Kind::failed, nullptr, error};
}

// Ends the run once: the listener, the connection, the timer and the exchange stop first.
void finish(SignInRun::State& s, SignInOutcome outcome) {
  if (s.finished) return;
  // Set before anything is stopped, so that handlers woken by the closing and cancelling below see
  // it and leave. A second call, such as a deadline already queued when a session arrives, returns
  // above.
  s.finished = true;
  boost::system::error_code ignored;
  s.acceptor.close(ignored);
  if (s.connection != nullptr) s.connection->close();
  s.deadline.cancel();
  if (s.transfer) s.ports.backend.client().cancel(*s.transfer);
  // Moved to a local so that the callback and what it captured are released when this function
  // returns.
  auto done = std::move(s.done);
  done(std::move(outcome));
}

void exchange(const std::shared_ptr<SignInRun>& self, SignInRun::State& s,
              const std::string& code) {
  auto request = code_exchange_request(s.ports.backend, code, s.secrets.verifier);
  // The client's callback posts through its own copy of the strand and touches State only inside
  // the posted handler.
  auto strand = s.strand;
  // This runs on the strand, so even an answer that comes at once is handled only after the
  // transfer id has been stored.
  s.transfer = s.ports.backend.client().start(
      std::move(request), [self, &s, strand](Result<HttpReply> answer) {
        auto shared = std::make_shared<Result<HttpReply>>(std::move(answer));
        asio::post(strand, [self, &s, shared] {
          // Checked before the reply is ingested, so an exchange that ends after a cancel puts
          // nothing into the vault.
          if (s.finished) return;
          // The transfer is over; clearing it keeps finish from cancelling it.
          s.transfer.reset();
          auto session = finish_code_exchange(s.ports.vault, std::move(*shared));
          if (!session) return finish(s, failed_outcome(session.error()));
          finish(s, {SignInOutcome::Kind::session, std::move(session).value(), {}});
        });
      });
}

// Serves one accepted connection; answers what it was.
asio::awaitable<CallbackRequest> serve_connection(SignInRun::State& s, tcp::socket socket) {
  boost::system::error_code error;
  const auto peer = socket.remote_endpoint(error);
  if (error || !is_loopback_peer(peer.address())) {
    socket.close(error);
    co_return NotTheCallback{};
  }
  beast::tcp_stream stream(std::move(socket));
  // Points at a local of this coroutine so that finish can close it. Forget is declared after the
  // stream and so is destroyed first, clearing the pointer on every way out before the stream
  // goes.
  s.connection = &stream;
  struct Forget {
    SignInRun::State& s;
    ~Forget() { s.connection = nullptr; }
  } forget{s};
  // Set once, so reading the head and writing the answer share this time; a silent client cannot
  // hold up the loop beyond it.
  stream.expires_after(s.ports.timings.per_connection);
  std::string received;
  // A head that reaches the limit without a blank line ends as a read error.
  auto [read_error, length] = co_await asio::async_read_until(
      stream, asio::dynamic_buffer(received, kCallbackHeadLimit), "\r\n\r\n", kNoThrow);
  if (s.finished) co_return NotTheCallback{};
  if (read_error) {
    stream.close();
    co_return NotTheCallback{};
  }
  // The buffer may hold bytes past the blank line; length ends just after it. It is therefore at
  // least 4, and taking those 4 off below cannot wrap.
  const std::string_view bytes = std::string_view(received).substr(0, length);
  if (!is_valid_utf8(bytes)) {
    stream.close();
    co_return NotTheCallback{};
  }
  auto request = parse_callback_request(bytes.substr(0, length - 4), s.secrets.callback_path);
  // A refusal also gets the page with status 200; only requests that are not the callback get the
  // 404.
  const std::string answer = callback_answer(!std::holds_alternative<NotTheCallback>(request));
  auto [write_error, written] = co_await asio::async_write(stream, asio::buffer(answer), kNoThrow);
  (void)written;
  if (s.finished) co_return NotTheCallback{};
  if (!write_error) stream.socket().shutdown(tcp::socket::shutdown_send, error);
  stream.close();
  // An answer that did not reach the browser is not the end of the wait.
  if (write_error) co_return NotTheCallback{};
  co_return request;
}

// Takes the shared pointer by value so that the coroutine frame owns the run while suspended.
// Since finish can run during each wait, the finished flag is tested after every one. A request
// for another path gets its 404 and the loop accepts the next connection.
asio::awaitable<void> serve(std::shared_ptr<SignInRun> self, SignInRun::State& s) {
  while (!s.finished) {
    auto [error, socket] = co_await s.acceptor.async_accept(kNoThrow);
    if (s.finished) co_return;
    if (error) {
      if (!s.acceptor.is_open()) co_return;
      continue;
    }
    auto request = co_await serve_connection(s, std::move(socket));
    if (s.finished) co_return;
    if (std::holds_alternative<ProviderRefusal>(request)) {
      finish(s, cancelled_outcome());
      co_return;
    }
    if (auto* code = std::get_if<AuthCode>(&request)) {
      // Accepting stops here, but the deadline keeps running and so limits the exchange too.
      exchange(self, s, code->code);
      co_return;
    }
  }
}

// Each step runs only if the previous ones succeeded, and an error closes the acceptor, so
// is_open() alone tells the result.
bool bind_listener(tcp::acceptor& acceptor) {
  boost::system::error_code error;
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), kSignInPort);
  acceptor.open(endpoint.protocol(), error);
  // Lets a new sign-in bind while an old connection sits in TIME_WAIT; a live listener still
  // refuses the bind on Linux.
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) acceptor.close(error);
  return acceptor.is_open();
}

}  // namespace

SignInRun::SignInRun(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
SignInRun::~SignInRun() = default;

// start and cancel call shared_from_this, which requires an object already owned by a shared_ptr.
std::shared_ptr<SignInRun> SignInRun::create(SignInPorts ports, Done done) {
  return std::shared_ptr<SignInRun>(
      new SignInRun(std::make_unique<State>(std::move(ports), std::move(done))));
}

void SignInRun::start() {
  asio::post(state_->strand, [self = shared_from_this()] {
    State& s = *self->state_;
    // A cancel posted before the start has already reported, so no port is bound and no browser
    // opens.
    if (s.finished) return;
    // Binding comes before the browser opens, so a port in use ends the run without showing a
    // page.
    if (!bind_listener(s.acceptor))
      return finish(s, {SignInOutcome::Kind::unbound, nullptr, HostError::busy});
    auto secrets = make_sign_in_secrets();
    if (!secrets) return finish(s, failed_outcome(HostError::network));
    s.secrets = std::move(*secrets);
    s.deadline.expires_after(s.ports.timings.total);
    s.deadline.async_wait([self](boost::system::error_code error) {
      // A cancelled timer completes with an error; only a real expiry ends the run.
      if (!error) finish(*self->state_, cancelled_outcome());
    });
    const std::string url = authorize_url(s.ports.backend.project().url, s.ports.provider,
                                          s.secrets.callback_path, s.secrets.challenge);
    if (!s.ports.opener.open_url(url)) return finish(s, failed_outcome(HostError::network));
    // A browser that connects before the first accept waits in the listen queue, so accepting can
    // begin after the address is opened.
    asio::co_spawn(s.strand, serve(self, s), asio::detached);
  });
}

// Can be called from any thread and more than once, since the work is posted to the strand and
// finish ignores repeats.
void SignInRun::cancel() {
  asio::post(state_->strand,
             [self = shared_from_this()] { finish(*self->state_, cancelled_outcome()); });
}

}  // namespace velandro

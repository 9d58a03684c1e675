// Browser sign-in against the local backend's authorize redirect and PKCE grant, with a
// simulated browser that follows the redirect to the listener and can also send what strangers
// on the loopback interface send. These tests hold the listener's fixed port.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "../support/command_fixture.hpp"
#include "../support/local_backend.hpp"
#include "../support/loopback_client.hpp"
#include "../vault/vault_fixture.hpp"
#include "common/base64.hpp"
#include "common/sha256.hpp"
#include "platform/windows.hpp"
#include "provider/callback_answer.hpp"
#include "provider/pkce.hpp"
#include "provider/sign_in_settings.hpp"
#include "vault/ingest_session.hpp"

namespace velandro {
namespace {

using test_support::exchange_once;
using test_support::failed;
using test_support::LoopbackClient;
using test_support::port_is_free;

constexpr const char* kId = "7d444840-9dc0-11d1-b245-5ffdce74fad2";

// Hands out one window, under the label "main", and a null pointer for other labels. Its calls
// succeed at once, and only focus leaves a trace, so a test can count how often a sign-in asked to
// come to the front.
class CountingWindows final : public Windows {
 public:
  struct Main final : WindowOps {
    // Atomic because the focus call may run on the main loop's thread while the test reads the
    // count from its own.
    std::atomic<int> focused{0};
    bool unminimize() override { return true; }
    bool show() override { return true; }
    bool focus() override {
      ++focused;
      return true;
    }
    bool request_close() override { return true; }
    bool destroy() override { return true; }
  };
  std::shared_ptr<Main> main = std::make_shared<Main>();
  std::shared_ptr<WindowOps> find(std::string_view label) override {
    return label == "main" ? main : nullptr;
  }
};

// The system browser: runs its script on a thread of its own with the address it was given.
class SimulatedBrowser final : public Opener {
 public:
  // Does nothing by default, so a test that sets no script gets a browser that opens and sends no
  // callback. A test must set it before the sign-in starts, since open_url copies it into the new
  // thread.
  std::function<void(const std::string&)> script = [](const std::string&) {};
  bool succeeds = true;

  // Records the address before looking at succeeds, so urls() also lists attempts that failed. A
  // failed open starts no thread and hence sends no callback.
  bool open_url(std::string_view url) override {
    std::lock_guard<std::mutex> hold(mutex_);
    urls_.emplace_back(url);
    if (!succeeds) return false;
    threads_.emplace_back(script, std::string(url));
    return true;
  }
  bool open_settings(SettingsPage) override { return false; }
  std::vector<std::string> urls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return urls_;
  }
  void join() {
    std::vector<std::thread> threads;
    {
      // Only the swap happens under the lock. Joining with the lock held would deadlock if a
      // script still running called urls() or open_url(). The swap also leaves threads_ empty, so
      // the destructor can join again after TearDown without touching a thread twice.
      std::lock_guard<std::mutex> hold(mutex_);
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
  }
  ~SimulatedBrowser() override { join(); }

 private:
  std::mutex mutex_;
  std::vector<std::string> urls_;
  std::vector<std::thread> threads_;
};

// Builds a whole request head by hand, ending in the blank line, so that each part can be made
// wrong on its own. With the defaults it is the request the listener accepts, provided the target
// is the one from the redirect.
std::string callback(std::string_view target, std::string_view host = "127.0.0.1:55331",
                     std::string_view method = "GET", std::string_view version = "HTTP/1.1") {
  return std::string(method) + " " + std::string(target) + " " + std::string(version) +
         "\r\nHost: " + std::string(host) + "\r\nUser-Agent: test\r\n\r\n";
}

// A request for another host, its head (blank line included) exactly `size` bytes long.
std::string padded_head(std::string_view target, std::size_t size) {
  // The localhost host gets the request refused even when its size is accepted, so a padded head
  // cannot complete the sign-in before the real callback is sent.
  std::string head = callback(target, "localhost:55331");
  const std::string pad = "X-Pad: ";
  // Inserts the pad header in front of the final blank line. The pad name takes 7 bytes and its
  // line end 2, so a 200-byte head padded to 8,192 gets 8192 - 200 - 7 - 2 = 7,983 letters. The
  // size must be at least 9 more than the unpadded head, or the unsigned subtraction wraps.
  head.insert(head.size() - 2,
              pad + std::string(size - head.size() - pad.size() - 2, 'p') + "\r\n");
  return head;
}

// Whole answers, compared byte for byte with what the listener sends for a refused and an accepted
// callback.
const std::string kNotFound = callback_answer(false);
const std::string kFound = callback_answer(true);

// Wires a host with a real dispatcher, runtime, vault and backend to the simulated windows and
// browser. A test sets the browser script, starts a sign-in and then checks the reply, the focus
// count and whether the port is free again.
class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so a busy port is reported as such and not as a
    // string of odd sign-in results.
    ASSERT_TRUE(port_is_free(kSignInPort)) << "another process holds the sign-in port";
    backend = server.load_backend();
    app.runtime = &runtime;
    app.main_thread = &main_thread.loop();
    app.windows = &windows;
    app.opener = &browser;
    app.backend = backend.get();
    app.vault = &vault.vault;
    // The app holds a pointer, so a test can still change timings.total after SetUp, as long as no
    // sign-in is running.
    app.sign_in_timings = &timings;
  }
  void TearDown() override {
    // The browser threads go first, as their scripts still talk to the server and the listener.
    browser.join();
    runtime.shutdown();
  }

  // Returns as soon as the command is dispatched, so a test can act while the sign-in runs. The
  // reply is shared and outlives the local dispatcher.
  std::shared_ptr<test_support::RecordingReply> start(const std::string& provider,
                                                      const std::string& id = kId) {
    Dispatcher dispatcher(command_table(), app);
    auto reply = std::make_shared<test_support::RecordingReply>();
    dispatcher.dispatch("provider_sign_in", {{"id", id}, {"provider", provider}}, reply, nullptr);
    return reply;
  }
  nlohmann::json sign_in(const std::string& provider, const std::string& id = kId) {
    return start(provider, id)->wait();
  }
  int focus_requests() {
    // Lets the main loop work off its queue first, so a focus call already posted is counted. The
    // count adds up over the whole test, so later checks expect running totals.
    main_thread.drain();
    return windows.main->focused;
  }
  // What a browser does with the authorize address: the backend answers a redirect to the
  // listener, whose target (path and query) comes back.
  std::string redirect_target(const std::string& url) {
    auto reply = server.request("GET", url);
    // These checks are not fatal, because a fatal one needs a function that returns void.
    EXPECT_EQ(reply.status, 302);
    const std::string location = test_support::LocalBackend::header_of(reply, "location");
    const std::string origin = "http://127.0.0.1:55331";
    EXPECT_TRUE(location.starts_with(origin)) << location;
    return location.substr(origin.size());
  }
  // Waits until the listener accepts connections.
  void wait_for_listener() {
    // Gives up after 200 rounds of 10 ms, about two seconds, without failing. The checks after it
    // then show that there was no listener.
    for (int i = 0; i < 200 && port_is_free(kSignInPort); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  test_support::LocalBackend server;
  std::unique_ptr<Backend> backend;
  testing::VaultFixture vault;
  test_support::RunningMainThread main_thread;
  CountingWindows windows;
  SimulatedBrowser browser;
  SignInTimings timings;
  Runtime runtime;
  HostApp app;
};

TEST_F(SignInTest, GoogleSignsInThroughTheRedirectWhileStrangersGetNothing) {
  std::string target;
  std::vector<std::pair<std::string, std::string>> answers;  // case, answer
  std::string final_answer;
  browser.script = [&](const std::string& url) {
    // The real target comes first because the hostile requests are variations of it. Most carry
    // the right path and code, so each is refused for its one defect.
    target = redirect_target(url);
    const std::string path = target.substr(0, target.find('?'));
    const std::string query = target.substr(target.find('?'));
    // Takes everything after "code=" to the end, which relies on the code being the last parameter
    // of the redirect.
    const std::string code = query.substr(query.find("code=") + 5);
    const std::vector<std::pair<std::string, std::string>> strangers = {
        {"host localhost", callback(target, "localhost:55331")},
        {"two hosts",
         "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:55331\r\nHost: 127.0.0.1:55331\r\n\r\n"},
        {"POST", callback(target, "127.0.0.1:55331", "POST")},
        {"HTTP/1.0", callback(target, "127.0.0.1:55331", "GET", "HTTP/1.0")},
        {"no query", callback(path)},
        {"two codes", callback(target + "&code=" + code)},
        {"a 1,025-byte code", callback(path + "?code=" + std::string(1025, 'a'))},
        {"a wrong state", callback("/velandro/00000000-0000-4000-8000-000000000000" + query)},
        {"an oversized request line", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n"},
        {"a head of exactly 8,192 bytes", padded_head(target, 8192)},
        {"an oversized head of 8,193 bytes", padded_head(target, 8193)},
        {"an oversized header",
         callback(target).insert(20, "X-Pad: " + std::string(8200, 'p') + "\r\n")},
        {"a head that is not UTF-8",
         "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:55331\r\nX: \xFF\r\n\r\n"},
    };
    // All of these arrive during one sign-in, before the real callback. The sign-in has to outlast
    // every one of them to succeed at the end.
    for (const auto& [name, request] : strangers)
      answers.emplace_back(name, exchange_once(kSignInPort, request));
    {  // a connection that ends before its head is complete
      LoopbackClient client(kSignInPort);
      client.send("GET " + target + " HTTP/1.1\r\n");
      // Ends the sending side but keeps reading, so the test can see that the listener sends
      // nothing back.
      client.finish_sending();
      answers.emplace_back("an early end", client.read_all());
    }
    // Must come last: an accepted callback ends the listener, and later requests would be refused
    // a connection.
    final_answer = exchange_once(kSignInPort, callback(target));
  };
  auto answer = sign_in("google");
  ASSERT_EQ(answer["ok"], true) << answer.dump();
  const auto& session = answer["value"];
  EXPECT_EQ(session.size(), 3u);
  EXPECT_EQ(session["kind"], "session");
  const std::string handle = session["access_token"];
  EXPECT_TRUE(handle.starts_with("eyJ0eXAiOiJsb2NhbCJ9.")) << handle;
  EXPECT_EQ(session["refresh_token"].get<std::string>().size(), 36u);
  // The page receives a handle in place of the access token. The vault turns that handle into the
  // real token, which must differ from it.
  auto real = access_token_for(vault.vault, handle);
  ASSERT_TRUE(real.ok());
  EXPECT_NE(real->view(), handle);

  for (const auto& [name, got] : answers) {
    // The expectation hangs on the case names. Heads that are too big, not UTF-8 or incomplete are
    // dropped without a byte, and the rest get the not-found answer. The 8,192-byte head is
    // answered and the 8,193-byte one is not, which puts the limit at 8,192 inclusive. A new case
    // needs a name that fits this rule.
    const bool unanswered = name.starts_with("an oversized") ||
                            name == "a head that is not UTF-8" || name == "an early end";
    EXPECT_EQ(got, unanswered ? "" : kNotFound) << name;
  }
  EXPECT_EQ(final_answer, kFound);
  EXPECT_NE(final_answer.find("Content-Length: 114\r\n"), std::string::npos);

  // The authorize address, as the browser was given it.
  const auto urls = browser.urls();
  ASSERT_EQ(urls.size(), 1u);
  // Stops after "velandro%2F", since the path segment that follows belongs to this one sign-in and
  // is not known in advance.
  const std::string prefix = server.url() +
                             "/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0."
                             "0.1%3A55331%2Fvelandro%2F";
  EXPECT_TRUE(urls[0].starts_with(prefix)) << urls[0];
  EXPECT_TRUE(urls[0].ends_with("&code_challenge_method=s256&prompt=select_account")) << urls[0];
  // The 16 is the length of "&code_challenge=". The equals sign in the search text keeps it from
  // matching "&code_challenge_method=".
  const auto challenge_at = urls[0].find("&code_challenge=") + 16;
  const std::string challenge =
      urls[0].substr(challenge_at, urls[0].find('&', challenge_at) - challenge_at);
  // A SHA-256 digest has 32 bytes, which take 43 characters in base64url without padding.
  EXPECT_EQ(challenge.size(), 43u);

  // The exchange: the PKCE grant with the code and the verifier behind the challenge.
  int exchanges = 0;
  const auto log = server.log();
  // The log holds the other requests too, such as the authorize call, so everything but the token
  // path is skipped.
  for (const auto& entry : log["entries"]) {
    if (entry["kind"] != "http" || entry["path"] != "/auth/v1/token") continue;
    ++exchanges;
    EXPECT_EQ(entry["method"], "POST");
    EXPECT_EQ(entry["query"], "grant_type=pkce");
    EXPECT_EQ(entry["headers"]["apikey"], server.publishable_key());
    EXPECT_EQ(entry["headers"]["content-type"], "application/json");
    EXPECT_FALSE(entry["headers"].contains("authorization"));
    auto bytes = base64_decode_strict(entry["body"].get<std::string>());
    ASSERT_TRUE(bytes);
    auto body = nlohmann::json::parse(std::string(bytes->begin(), bytes->end()));
    EXPECT_EQ(body.size(), 2u);
    EXPECT_EQ(body["auth_code"], target.substr(target.find("code=") + 5));
    EXPECT_EQ(body["code_verifier"].get<std::string>().size(), 72u);
    // Hashing the verifier that was posted must give the challenge from the address, which ties
    // the exchange to the request the browser opened.
    EXPECT_EQ(pkce_challenge(body["code_verifier"].get<std::string>()), challenge);
  }
  // Several refused requests carried the valid code, so a count of one also shows that none of
  // them set off an exchange.
  EXPECT_EQ(exchanges, 1);

  // The listener is gone with the sign-in: a second callback finds nothing.
  EXPECT_EQ(exchange_once(kSignInPort, callback(target)), "<refused>");
  EXPECT_EQ(focus_requests(), 1);
  EXPECT_EQ(backend->pending().size(), 0u);
}

TEST_F(SignInTest, AppleHasNoPromptAndAProviderRefusalCancels) {
  // Makes the backend's redirect carry the provider's error where a code would be.
  server.control("POST", "provider-refusal", {{"error", "access_denied"}, {"errorCode", "403"}});
  std::string refusal_answer;
  browser.script = [&](const std::string& url) {
    refusal_answer = exchange_once(kSignInPort, callback(redirect_target(url)));
  };
  EXPECT_EQ(sign_in("apple"), test_support::ok_value({{"kind", "cancelled"}}));
  // The refusal belongs to this sign-in, so the browser gets the same answer as for a success,
  // while the page gets "cancelled" and no failure.
  EXPECT_EQ(refusal_answer, kFound);
  ASSERT_EQ(browser.urls().size(), 1u);
  EXPECT_TRUE(browser.urls()[0].ends_with("&code_challenge_method=s256")) << browser.urls()[0];
  EXPECT_NE(browser.urls()[0].find("?provider=apple&"), std::string::npos);
  EXPECT_TRUE(port_is_free(kSignInPort));
  EXPECT_EQ(focus_requests(), 1);
}

TEST_F(SignInTest, SilentAndSlowClientsAreDroppedAfterTwoSecondsAndTheCallbackStillWorks) {
  double silent = 0;
  double slow = 0;
  std::string from_peer;
  browser.script = [&](const std::string& url) {
    const std::string target = redirect_target(url);
    {
      LoopbackClient client(kSignInPort);
      // Connects and sends nothing, then measures how long the listener puts up with it.
      silent = client.seconds_until_closed();
    }
    {
      LoopbackClient client(kSignInPort);
      const auto start = std::chrono::steady_clock::now();
      const std::string request = callback(target);
      // Each gap is far shorter than two seconds, so a limit on idle time alone would not close
      // this connection. At 150 ms a byte about 13 bytes arrive in two seconds, so the limit has
      // to cover the whole head.
      for (char c : request) {  // one byte every 150 ms: never a whole head in time
        if (!client.send(std::string_view(&c, 1))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // Ends the loop if the listener does not close. Four seconds lies above the 3.5 checked
        // below, so that case still fails the test.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(4)) break;
      }
      slow = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Another loopback address is a loopback peer too.
    LoopbackClient client(kSignInPort, "127.0.0.2");
    client.send(callback(target));
    from_peer = client.read_all();
  };
  auto answer = sign_in("google");
  EXPECT_EQ(answer["value"]["kind"], "session") << answer.dump();
  EXPECT_GE(silent, 1.9);
  EXPECT_LT(silent, 3.0);
  EXPECT_GE(slow, 1.9);
  EXPECT_LT(slow, 3.5);  // the listener closed it; sends then fail
  EXPECT_EQ(from_peer, kFound);
}

TEST_F(SignInTest, NoCallbackWithinTheDeadlineCancelsAndFreesThePort) {
  // The script is left at its default, so no callback comes and the deadline alone ends the wait.
  // The three-second bound below leaves room for a slow machine.
  timings.total = std::chrono::milliseconds(600);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(sign_in("google"), test_support::ok_value({{"kind", "cancelled"}}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_TRUE(port_is_free(kSignInPort));
  EXPECT_EQ(backend->pending().size(), 0u);
  EXPECT_EQ(focus_requests(), 1);
}

TEST_F(SignInTest, CancelEndsTheWaitAtOnceAndASecondSignInMeanwhileIsUnavailable) {
  auto first = start("google");
  // Without this wait the second sign-in could reach the port first, and the two answers would
  // change places.
  wait_for_listener();
  EXPECT_EQ(sign_in("apple", "8d444840-9dc0-11d1-b245-5ffdce74fad2"),
            test_support::ok_value({{"kind", "unavailable"}}));
  // The same id while it runs: the registry refuses it.
  EXPECT_EQ(sign_in("apple", kId), test_support::ok_value({{"kind", "unavailable"}}));
  EXPECT_EQ(test_support::call(app, "cancel_call", {{"id", kId}}), test_support::ok_value(nullptr));
  EXPECT_EQ(first->wait(), test_support::ok_value({{"kind", "cancelled"}}));
  EXPECT_TRUE(port_is_free(kSignInPort));
  EXPECT_EQ(backend->pending().size(), 0u);
  // The two turned away and the one cancelled each asked for focus. The cancel_call itself adds
  // nothing.
  EXPECT_EQ(focus_requests(), 3);
  // A new sign-in can start at once.
  timings.total = std::chrono::milliseconds(300);
  EXPECT_EQ(sign_in("google"), test_support::ok_value({{"kind", "cancelled"}}));
}

TEST_F(SignInTest, EarlyAnswersStillBringTheWindowBack) {
  // Each step ends the sign-in at a different early point: a bad id, a busy port, a browser that
  // does not open, and a poisoned pending store. The focus count must rise by one each time.
  EXPECT_EQ(sign_in("google", "not-a-uuid"), failed("invalid"));
  EXPECT_EQ(focus_requests(), 1);
  {
    // A port held by someone else.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Lets the bind succeed while closed connections from earlier tests on this port are still in
    // TIME_WAIT.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kSignInPort);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    EXPECT_EQ(sign_in("google"), test_support::ok_value({{"kind", "unavailable"}}));
    ::close(fd);
  }
  EXPECT_EQ(focus_requests(), 2);
  browser.succeeds = false;
  EXPECT_EQ(sign_in("google"), failed("network"));
  EXPECT_TRUE(port_is_free(kSignInPort));
  EXPECT_EQ(focus_requests(), 3);
  // Comes last, as nothing in this test undoes the poisoning.
  backend->pending().poison();
  EXPECT_EQ(sign_in("google"), test_support::ok_value({{"kind", "unavailable"}}));
  EXPECT_EQ(focus_requests(), 4);
}

TEST_F(SignInTest, AnExchangeTheBackendRefusesIsACredentialFailure) {
  // The callback itself succeeds and only the token request is answered with 400, so the failure
  // comes from the exchange.
  server.fault(
      {{"method", "POST"},
       {"path", "/auth/v1/token"},
       {"fault", {{"kind", "error"}, {"status", 400}, {"body", {{"code", "bad_code_verifier"}}}}}});
  std::string answered;
  browser.script = [&](const std::string& url) {
    answered = exchange_once(kSignInPort, callback(redirect_target(url)));
  };
  EXPECT_EQ(sign_in("google"), failed("credential"));
  EXPECT_EQ(answered, kFound);  // the browser was answered before the exchange
  EXPECT_TRUE(port_is_free(kSignInPort));
}

TEST_F(SignInTest, AnExchangeRedirectIsANetworkFailure) {
  // Unlike the 400 above, a redirect says nothing about the credentials, so it is reported as a
  // network failure.
  server.fault({{"method", "POST"},
                {"path", "/auth/v1/token"},
                {"fault", {{"kind", "redirect"}, {"location", "https://elsewhere.test/"}}}});
  browser.script = [&](const std::string& url) {
    (void)exchange_once(kSignInPort, callback(redirect_target(url)));
  };
  EXPECT_EQ(sign_in("google"), failed("network"));
}

// The system's real browser, headless, follows the backend's redirect to the listener.
class ChromiumBrowser final : public Opener {
 public:
  explicit ChromiumBrowser(std::string resolve_rule) : resolve_rule_(std::move(resolve_rule)) {}
  bool open_url(std::string_view url) override {
    // The process id in the name keeps test processes running side by side from sharing a profile.
    profile_ = std::filesystem::temp_directory_path() /
               ("velandro-chromium-" + std::to_string(::getpid()));
    std::vector<std::string> args = {"/usr/bin/chromium",
                                     "--headless=new",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--password-store=basic",       // no keyring on the test's bus
                                     "--ignore-certificate-errors",  // the local backend's own CA
                                     "--user-data-dir=" + profile_.string(),
                                     "--host-resolver-rules=" + resolve_rule_,
                                     "--dump-dom",
                                     std::string(url)};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must stay unchanged until the spawn. The
    // list has to end with a null pointer.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Discards the page that --dump-dom prints, and the browser's messages with it.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // True means that the process was started, not that a page was loaded.
    const bool started = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started;
  }
  bool open_settings(SettingsPage) override { return false; }
  ~ChromiumBrowser() override {
    // The guard matters because kill with -1 would signal every process the user may signal.
    // Waiting after the signal reaps the child and lets it stop writing before its profile is
    // removed.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    // Takes the error as a value, so a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(profile_, ignored);
  }

 private:
  std::string resolve_rule_;
  std::filesystem::path profile_;
  pid_t pid_ = -1;
};

TEST_F(SignInTest, HeadlessChromiumFollowsTheRedirectToTheListener) {
  // Points the local backend's host name at the loopback address for this browser alone, without
  // touching the system's resolver.
  ChromiumBrowser chromium("MAP " + server.host() + " 127.0.0.1");
  app.opener = &chromium;
  auto answer = sign_in("google");
  ASSERT_EQ(answer["value"]["kind"], "session") << answer.dump();
  EXPECT_TRUE(
      access_token_for(vault.vault, answer["value"]["access_token"].get<std::string>()).ok());
}

}  // namespace
}  // namespace velandro

/*
 * Runs HTTPS exchanges with libcurl on one thread of its own. start builds a Transfer on the
 * caller's thread, queues it and wakes the loop, which hands it to the multi handle and calls its
 * callback when it ends. cancel goes through a second queue, and a transfer dropped that way gets
 * no callback. The mutex guards only the queues and the stop flag, so callbacks run without a
 * lock, but other exchanges wait while one works.
 */
#include "backend/http_engine.hpp"

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace velandro {
namespace {

struct SlistFree {
  void operator()(curl_slist* list) const noexcept {
    // The list may hold a real token; its copies are zeroed before they are freed.
    for (curl_slist* item = list; item != nullptr; item = item->next)
      OPENSSL_cleanse(item->data, std::char_traits<char>::length(item->data));
    curl_slist_free_all(list);
  }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

struct EasyFree {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};

// Accepts bytes 32 to 126 and the tab, so line breaks, other control characters and bytes above
// ASCII fail. An empty value passes.
bool visible_ascii_or_tab(std::string_view value) {
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 32 || byte > 126)) return false;
  }
  return true;
}

// libcurl passes a header line with its line ending, so the back is also trimmed of CR and LF: "
// 12 \r\n" becomes "12".
std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// All that one exchange needs until it ends. libcurl keeps raw pointers to this object, its header
// list and its body, so it stays at one heap address and only the unique_ptr to it moves between
// queue, map and thread.
struct Transfer {
  std::uint64_t id = 0;
  std::unique_ptr<CURL, EasyFree> easy;
  Slist headers;
  std::optional<SecretText> body;
  std::size_t limit = 0;
  std::vector<std::string> keep;
  std::vector<std::string> seen;  // names already met in this answer
  HttpReply reply;
  bool over_limit = false;
  HttpEngine::Done done;
};

// A body of exactly the limit is accepted. With a limit of 100 and 90 bytes held, a chunk of 10 is
// added, while one of 11 sets the flag and returns 0, a short count that libcurl takes as a write
// error.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (transfer->reply.body.size() + n > transfer->limit) {
    transfer->over_limit = true;
    return 0;  // aborts the exchange
  }
  transfer->reply.body.append(std::string_view(data, n));
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {  // a new answer (after an interim one): start over
    transfer->reply.headers.clear();
    transfer->seen.clear();
    return n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string name = lower(line.substr(0, colon));
  bool wanted = false;
  // The line's name is in lower case by now, so the names in keep must be too, or they never
  // match.
  for (const auto& keep : transfer->keep) wanted = wanted || keep == name;
  if (!wanted) return n;
  for (const auto& seen : transfer->seen) {
    if (seen == name) return n;  // only the first value counts
  }
  // Noted before the value is checked: if the first value has forbidden bytes, the header is left
  // out and a later repeat does not take its place.
  transfer->seen.push_back(name);
  std::string_view value = trim_ows(line.substr(colon + 1));
  if (visible_ascii_or_tab(value)) transfer->reply.headers.emplace_back(name, std::string(value));
  return n;
}

}  // namespace

struct HttpEngine::Impl {
  HttpEngineOptions options;
  CURLM* multi = nullptr;
  Slist resolve;
  std::thread thread;

  std::mutex mutex;  // guards the queues and `stopping`
  std::deque<std::unique_ptr<Transfer>> to_add;
  std::deque<std::uint64_t> to_cancel;
  bool stopping = false;
  std::atomic<std::uint64_t> next_id{1};
  std::atomic<std::size_t> running_count{0};

  // Owned by the engine thread only.
  std::map<std::uint64_t, std::unique_ptr<Transfer>> active;

  ~Impl() {
    active.clear();
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  // curl_multi_wakeup is the one multi call that may come from another thread while the loop is
  // using the handle.
  void wake() { curl_multi_wakeup(multi); }

  // Runs on the thread that called start and touches neither the queues nor the multi handle.
  // Answers nullptr when the handle or any header line could not be made, so a request never goes
  // out with a header missing.
  std::unique_ptr<Transfer> prepare(HttpRequest request, std::uint64_t id) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    transfer->limit = request.reply_limit;
    transfer->keep = std::move(request.keep_headers);
    transfer->body = std::move(request.body);
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return nullptr;
    transfer->easy.reset(easy);

    curl_slist* list = nullptr;
    auto add = [&list](std::string_view line) {
      SecretText text(line);
      text.push_back('\0');
      // libcurl copies the line, which must end in a zero byte. On failure it returns null and
      // leaves the old list as it was, so the list is kept and still gets freed.
      curl_slist* grown = curl_slist_append(list, text.data());
      if (grown == nullptr) return false;
      list = grown;
      return true;
    };
    bool has_content_type = false;
    bool has_accept = false;
    bool ok = true;
    for (const auto& header : request.headers) {
      // Compared exactly, so callers must give these names in lower case; "Accept" would not be
      // noticed.
      has_content_type = has_content_type || header.name == "content-type";
      has_accept = has_accept || header.name == "accept";
      SecretText line(header.name);
      line.append(": ");
      line.append(header.value.view());
      ok = ok && add(line.view());
    }
    // Nothing of libcurl's own defaults is added to what the caller sends.
    if (!has_content_type) ok = ok && add("Content-Type:");
    if (!has_accept) ok = ok && add("Accept:");
    ok = ok && add("Expect:");
    // Handed over before the check of ok, so that a half-built list is freed along with the
    // transfer.
    transfer->headers.reset(list);
    if (!ok) return nullptr;

    const auto& t = options.timings;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // A redirect is not followed; it reaches the caller as an ordinary answer with its status.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    // Keeps libcurl from using signals for timeouts, which does not work in a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // One exchange per connection at a time, so abandoning an exchange closes its connection.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connect.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(t.total.count()));
    // Refuses an answer at once when its announced length is over the limit; on_body catches those
    // that announce none.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->limit));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.ca_file) curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_file->c_str());
    if (resolve) curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    if (request.method == "GET" && !transfer->body) {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      // libcurl does not copy POSTFIELDS, so the data must outlive the exchange: it is either the
      // transfer's own body or this static empty string. A null pointer would make libcurl ask a
      // read callback for the body instead.
      static const char kEmpty[] = "";
      const char* data =
          transfer->body && !transfer->body->empty() ? transfer->body->data() : kEmpty;
      const auto size = static_cast<curl_off_t>(transfer->body ? transfer->body->size() : 0);
      if (request.method != "GET" || transfer->body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data);
      }
      // Only the verb is replaced. A DELETE without a body is set up like a POST of size 0 and
      // then sent as DELETE.
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    return transfer;
  }

  void finish(CURL* easy, CURLcode code) {
    Transfer* raw = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
    if (raw == nullptr) return;
    auto it = active.find(raw->id);
    if (it == active.end()) return;
    // The transfer leaves the map and the multi handle before its callback runs, so the callback
    // may call start or cancel, and running() no longer counts it. It is freed when this function
    // returns.
    auto transfer = std::move(it->second);
    active.erase(it);
    curl_multi_remove_handle(multi, easy);
    running_count = active.size();
    if (code != CURLE_OK || transfer->over_limit) {
      // A partial answer is wiped and never handed on; failure and excess size both come out as a
      // network error.
      transfer->reply.body.wipe();
      transfer->done(HostError::network);
      return;
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &transfer->reply.status);
    transfer->done(std::move(transfer->reply));
  }

  void drain_queues() {
    // The queues are swapped out under the lock and worked through without it, so a callback
    // called below can queue more work without a deadlock.
    std::deque<std::unique_ptr<Transfer>> adds;
    std::deque<std::uint64_t> cancels;
    {
      std::lock_guard<std::mutex> hold(mutex);
      adds.swap(to_add);
      cancels.swap(to_cancel);
    }
    for (auto& transfer : adds) {
      CURL* easy = transfer->easy.get();
      const auto id = transfer->id;
      active.emplace(id, std::move(transfer));
      if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        auto failed = std::move(active[id]);
        active.erase(id);
        failed->done(HostError::network);
      }
    }
    for (auto id : cancels) {
      auto it = active.find(id);
      // No error: the transfer may have finished already, or cancel removed it while it was still
      // queued.
      if (it == active.end()) continue;
      curl_multi_remove_handle(multi, it->second->easy.get());
      active.erase(it);
    }
    running_count = active.size();
  }

  void loop() {
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(mutex);
        if (stopping) break;
      }
      drain_queues();
      int still_running = 0;
      curl_multi_perform(multi, &still_running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        // Both values are read before finish removes the handle, after which the message may no
        // longer be used.
        if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
      }
      // Sleeps until a socket is ready, a libcurl timer is due, wake is called or a second has
      // passed. A wake that comes before the poll makes it return at once, so work queued since
      // drain_queues is not held up.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Handles must leave the multi handle before they are cleaned up. Transfers still running at
    // this point end without a callback.
    for (auto& [id, transfer] : active) curl_multi_remove_handle(multi, transfer->easy.get());
    active.clear();
  }
};

Result<std::unique_ptr<HttpEngine>> HttpEngine::create(HttpEngineOptions options) {
  // The global setup runs once per process, even with several threads here, and a failure is
  // remembered for later calls.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return HostError::network;
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->multi = curl_multi_init();
  if (impl->multi == nullptr) return HostError::network;
  curl_slist* resolve = nullptr;
  for (const auto& entry : impl->options.resolve) {
    curl_slist* grown = curl_slist_append(resolve, entry.c_str());
    if (grown == nullptr) {
      curl_slist_free_all(resolve);
      return HostError::network;
    }
    resolve = grown;
  }
  impl->resolve.reset(resolve);
  Impl* raw = impl.get();
  // Started last, when the fields the loop reads are set and no early return is left that would
  // destroy a running thread. The raw pointer stays good because only the unique_ptr moves, not
  // the Impl.
  impl->thread = std::thread([raw] { raw->loop(); });
  return std::unique_ptr<HttpEngine>(new HttpEngine(std::move(impl)));
}

HttpEngine::HttpEngine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpEngine::~HttpEngine() {
  {
    std::lock_guard<std::mutex> hold(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake();
  // Waits for a callback in progress, and must end before impl_ is destroyed, since the loop uses
  // it to the last.
  impl_->thread.join();
}

std::uint64_t HttpEngine::start(HttpRequest request, Done done) {
  const auto id = impl_->next_id++;
  auto transfer = impl_->prepare(std::move(request), id);
  if (!transfer) {
    // Fails like a transfer would, on the caller's thread: nothing was sent.
    done(HostError::network);
    return id;
  }
  // Set before queuing, as the loop owns the transfer from then on. The callback may even run
  // before start returns, so a caller can get the answer before it knows the id.
  transfer->done = std::move(done);
  {
    std::lock_guard<std::mutex> hold(impl_->mutex);
    impl_->to_add.push_back(std::move(transfer));
  }
  impl_->wake();
  return id;
}

void HttpEngine::cancel(std::uint64_t id) {
  {
    std::lock_guard<std::mutex> hold(impl_->mutex);
    impl_->to_cancel.push_back(id);
    // Not yet handed to libcurl: drop it from the queue too.
    std::erase_if(impl_->to_add, [id](const auto& transfer) { return transfer->id == id; });
  }
  impl_->wake();
}

// Counts what the loop has taken over; a transfer still in the queue is not included.
std::size_t HttpEngine::running() { return impl_->running_count; }

}  // namespace velandro

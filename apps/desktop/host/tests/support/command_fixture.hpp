#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "command/dispatcher.hpp"
#include "common/queue_main_thread.hpp"
#include "common/runtime.hpp"
#include "main/command_table.hpp"
#include "platform/dialogs.hpp"
#include "platform/keep_awake.hpp"
#include "platform/opener.hpp"
#include "recording_reply.hpp"

namespace velandro::test_support {

inline nlohmann::json ok_value(nlohmann::json value) {
  return {{"ok", true}, {"value", std::move(value)}};
}
inline nlohmann::json failed(const char* kind) { return {{"ok", false}, {"error", kind}}; }

// A main thread of its own, running posted work in order until the fixture ends.
class RunningMainThread {
 public:
  RunningMainThread() : thread_([this] { loop_.run(); }) {}
  ~RunningMainThread() {
    loop_.stop();
    thread_.join();
  }
  QueueMainThread& loop() { return loop_; }
  // Waits until everything posted so far has run.
  void drain() {
    std::promise<void> done;
    loop_.post([&] { done.set_value(); });
    done.get_future().wait();
  }

 private:
  QueueMainThread loop_;
  std::thread thread_;
};

// A main thread that refuses every hand-over, or accepts it and never runs it.
class BrokenMainThread final : public MainThread {
 public:
  explicit BrokenMainThread(bool accepts) : accepts_(accepts) {}
  bool post(std::function<void()>) override { return accepts_; }
  bool is_current() const override { return false; }

 private:
  bool accepts_;
};

// Dialogs that answer from a script and record what they were asked to show. An answer of
// `drop` loses the callback without calling it.
class ScriptedDialogs final : public Dialogs {
 public:
  struct Drop {};
  std::deque<std::variant<bool, Drop>> confirm_answers;
  std::deque<std::optional<std::filesystem::path>> path_answers;

  std::vector<MessageBoxSpec> boxes;
  struct Request {
    std::string kind;
    std::string suggested_name;
    FileFilter filter;
  };
  std::vector<Request> requests;

  void confirm(MessageBoxSpec box, std::function<void(bool)> done) override {
    boxes.push_back(box);
    auto answer =
        confirm_answers.empty() ? std::variant<bool, Drop>(false) : confirm_answers.front();
    if (!confirm_answers.empty()) confirm_answers.pop_front();
    if (std::holds_alternative<bool>(answer)) done(std::get<bool>(answer));
  }
  void open_one(FileFilter filter,
                std::function<void(std::optional<std::filesystem::path>)> done) override {
    requests.push_back({"open", "", std::move(filter)});
    done(next_path());
  }
  void save(std::string suggested_name, FileFilter filter,
            std::function<void(std::optional<std::filesystem::path>)> done) override {
    requests.push_back({"save", std::move(suggested_name), std::move(filter)});
    done(next_path());
  }

 private:
  std::optional<std::filesystem::path> next_path() {
    if (path_answers.empty()) return std::nullopt;
    auto path = path_answers.front();
    path_answers.pop_front();
    return path;
  }
};

class RecordingOpener final : public Opener {
 public:
  bool succeeds = true;
  std::vector<std::string> urls;
  std::vector<SettingsPage> pages;
  bool open_url(std::string_view url) override {
    urls.emplace_back(url);
    return succeeds;
  }
  bool open_settings(SettingsPage page) override {
    pages.push_back(page);
    return succeeds;
  }
};

// The system side of keep-awake: hands out tokens, or refuses while `refuse` is set.
class FakeKeepAwake final : public KeepAwake {
 public:
  bool refuse = false;
  int acquired = 0;
  std::vector<std::uint64_t> released;
  std::optional<KeepAwakeReason> last_reason;
  std::uint64_t next_token = 0x80000003;

  std::optional<std::uint64_t> acquire(const KeepAwakeReason& reason) override {
    last_reason = reason;
    if (refuse) return std::nullopt;
    ++acquired;
    return next_token++;
  }
  void release(std::uint64_t token) override { released.push_back(token); }
};

// Runs one command through the real dispatcher and waits for its answer.
inline nlohmann::json call(HostApp& app, const std::string& name,
                           nlohmann::json args = nlohmann::json::object()) {
  Dispatcher dispatcher(command_table(), app);
  auto reply = std::make_shared<RecordingReply>();
  dispatcher.dispatch(name, std::move(args), reply, nullptr);
  return reply->wait();
}

}  // namespace velandro::test_support

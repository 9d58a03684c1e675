// Run events, the single-instance hand-over, setup order and the context thread, over fakes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/context_thread.hpp"
#include "main/run_events.hpp"
#include "main/setup.hpp"
#include "main/single_instance.hpp"

namespace velandro {
namespace {

// A window that records what was asked of it; any step may be set to fail or throw.
class FakeWindow final : public WindowOps {
 public:
  // Steps in the order they were attempted, including those that then failed or threw.
  std::vector<std::string> calls;
  std::map<std::string, std::string> behaviour;  // step -> "fail" | "throw"

  bool unminimize() override { return step("unminimize"); }
  bool show() override { return step("show"); }
  bool focus() override { return step("focus"); }
  bool request_close() override { return step("request_close"); }
  bool destroy() override { return step("destroy"); }

 private:
  // Records the name before looking up the behaviour, so a failing step still shows in calls. A
  // step with no entry succeeds, "throw" raises, and other values return false.
  bool step(const std::string& name) {
    calls.push_back(name);
    auto it = behaviour.find(name);
    if (it == behaviour.end()) return true;
    if (it->second == "throw") throw std::runtime_error(name);
    return false;
  }
};

// Leaving main null stands for an application whose window does not exist; labels other than
// "main" find nothing.
class FakeWindows final : public Windows {
 public:
  std::shared_ptr<FakeWindow> main;
  std::shared_ptr<WindowOps> find(std::string_view label) override {
    return label == "main" ? main : nullptr;
  }
};

TEST(RunEvents, ExitDecisionTable) {
  struct Case {
    bool window;
    std::optional<std::int32_t> code;
    bool prevent;
    bool close;
  };
  // Without a window the exit goes ahead and there is nothing to close. With one, the window is
  // asked to close for each code, and the exit is held back unless the code is the restart code.
  // 2147483646, one below it, is still held back.
  const Case cases[] = {
      {false, std::nullopt, false, false},
      {false, 0, false, false},
      {false, 2147483647, false, false},
      {true, std::nullopt, true, true},
      {true, 0, true, true},
      {true, 1, true, true},
      {true, -1, true, true},
      {true, 2147483646, true, true},
      {true, 2147483647, false, true},
  };
  for (const auto& c : cases) {
    ExitDecision d = decide_exit(c.window, c.code);
    // The -99 only gives an absent code something to print in the failure message.
    EXPECT_EQ(d.prevent_exit, c.prevent) << c.window << " " << c.code.value_or(-99);
    EXPECT_EQ(d.close_window, c.close) << c.window << " " << c.code.value_or(-99);
  }
  EXPECT_EQ(kRestartExitCode, 2147483647);
}

TEST(RunEvents, ExitRequestAsksTheWindowToCloseAndIgnoresItsFailure) {
  FakeWindows windows;
  EXPECT_FALSE(handle_exit_request(windows, std::nullopt));  // no window: the exit proceeds

  for (const char* behaviour : {"", "fail", "throw"}) {
    windows.main = std::make_shared<FakeWindow>();
    if (*behaviour) windows.main->behaviour["request_close"] = behaviour;
    // True means the exit is held back. The answer stays the same when the close request fails or
    // throws, so an error in the window cannot change the decision or escape to the caller.
    EXPECT_TRUE(handle_exit_request(windows, std::nullopt)) << behaviour;
    EXPECT_EQ(windows.main->calls, std::vector<std::string>{"request_close"});
    // Cleared so the next check sees only the restart request, which also asks the window to close
    // but lets the exit proceed.
    windows.main->calls.clear();
    EXPECT_FALSE(handle_exit_request(windows, kRestartExitCode)) << behaviour;
    EXPECT_EQ(windows.main->calls, std::vector<std::string>{"request_close"});
  }
}

// Each step is tried even after an earlier one has failed or thrown, so a window that cannot be
// unminimized may still be shown and focused.
TEST(SingleInstance, RaisesTheWindowTryingEveryStep) {
  const std::vector<std::string> all = {"unminimize", "show", "focus"};
  const std::vector<std::map<std::string, std::string>> behaviours = {
      {},
      {{"unminimize", "throw"}},
      {{"unminimize", "fail"}, {"show", "throw"}},
      {{"unminimize", "throw"}, {"show", "throw"}, {"focus", "throw"}},
  };
  for (const auto& behaviour : behaviours) {
    FakeWindows windows;
    windows.main = std::make_shared<FakeWindow>();
    windows.main->behaviour = behaviour;
    raise_main_window(windows);
    EXPECT_EQ(windows.main->calls, all);
  }
  FakeWindows none;
  raise_main_window(none);  // no window: nothing happens, nothing throws
}

// An empty dir plays a system where the local data folder cannot be resolved.
class FakeDirs final : public AppDirs {
 public:
  std::optional<std::filesystem::path> dir;
  std::optional<std::filesystem::path> local_data_dir() override { return dir; }
};

// Fakes for the setup ports that write down each call and what was already in place at that
// moment. The order of setup can then be checked by comparing the events list, and the flags
// choose which step fails.
struct SetupRecorder {
  FakeDirs dirs;
  std::vector<std::string> events;
  bool folder_ok = true;
  bool store_ok = true;
  bool backend_ok = true;
  // Unit means the window was created; a string instead is the error that setup should report.
  Status<std::string> window_result = Unit{};
  // Must point at the same HostApp that is given to run_setup. If it stays null, create_window
  // records "window too early".
  HostApp* app = nullptr;

  // The callbacks capture this, so the recorder must stay in place and outlive the ports and the
  // steps that use them.
  SetupPorts ports() {
    return SetupPorts{
        .dirs = &dirs,
        .identifier = "com.velandro.desktop",
        .create_folder =
            [this](const std::filesystem::path& p) {
              events.push_back("folder " + p.string());
              return folder_ok;
            },
        .place_store =
            [this](SetupEnv& env) {
              events.push_back("Store in " + env.app_folder.string());
              if (!store_ok) return false;
              // The fakes only test these pointers for null and never read through them, so the
              // recorder's own address will do.
              env.app.store = reinterpret_cast<Store*>(this);  // any non-null placement
              return true;
            },
        .place_ble =
            [this](SetupEnv& env) {
              // Each placement names its predecessor in the event, so a wrong order shows up as
              // "too early" text rather than only as a shuffled list.
              events.push_back(env.app.store ? "BleBridge after Store" : "BleBridge too early");
              env.app.ble = reinterpret_cast<BleBridge*>(this);  // any non-null placement
            },
        .place_backend =
            [this](SetupEnv& env) {
              events.push_back(env.app.ble ? "Backend after BleBridge" : "Backend too early");
              // The event is already recorded by now, so a failed step still appears last in the
              // expected list, while its pointer stays null.
              if (!backend_ok) return false;
              env.app.backend = reinterpret_cast<Backend*>(this);  // any non-null placement
              return true;
            },
        .place_vault =
            [this](SetupEnv& env) {
              events.push_back(env.app.backend ? "Vault after Backend" : "Vault too early");
              env.app.vault = reinterpret_cast<Vault*>(this);  // any non-null placement
            },
        .create_window =
            [this] {
              // Every state a command may name is in place before the window exists.
              events.push_back(app && app->store && app->ble && app->backend && app->vault
                                   ? "window after states"
                                   : "window too early");
              return window_result;
            },
    };
  }
};

TEST(Setup, RunsTheStepsInOrderAndCreatesTheWindowLast) {
  SetupRecorder rec;
  rec.dirs.dir = "/data";
  HostApp app;
  rec.app = &app;
  // Held in locals so that ports and steps are both still alive for the run and for the name check
  // below.
  const auto ports = rec.ports();
  const auto steps = app_setup_steps(ports);
  ASSERT_TRUE(run_setup(steps, app).ok());
  EXPECT_EQ(rec.events,
            (std::vector<std::string>{"folder /data/com.velandro.desktop",
                                      "Store in /data/com.velandro.desktop",
                                      "BleBridge after Store", "Backend after BleBridge",
                                      "Vault after Backend", "window after states"}));
  std::vector<std::string_view> names;
  for (const auto& step : steps) names.push_back(step.name);
  // Seven names against six events: "app folder" only works out the path and records nothing,
  // while "folder" creates it.
  EXPECT_EQ(names, (std::vector<std::string_view>{"app folder", "folder", "Store", "BleBridge",
                                                  "Backend", "Vault", "window"}));
}

// Each row breaks one step. The events must stop at that step, which shows that nothing later ran.
TEST(Setup, TheFirstFailureEndsSetupWithItsText) {
  struct Case {
    bool resolvable;
    bool folder_ok;
    bool store_ok;
    bool backend_ok;
    bool window_ok;
    std::string error;
    std::vector<std::string> events;
  };
  const std::string folder = "folder /data/com.velandro.desktop";
  const std::string store = "Store in /data/com.velandro.desktop";
  // A failing folder and a failing store give the same storage text, so the events list is what
  // tells them apart. The window's own error passes through unchanged instead of being replaced by
  // a fixed text.
  const Case cases[] = {
      {false, true, true, true, true, "the local application data folder cannot be resolved", {}},
      {true, false, true, true, true, std::string(kStorageFailure), {folder}},
      {true, true, false, true, true, std::string(kStorageFailure), {folder, store}},
      {true,
       true,
       true,
       false,
       true,
       std::string(kServicesFailure),
       {folder, store, "BleBridge after Store", "Backend after BleBridge"}},
      {true,
       true,
       true,
       true,
       false,
       "window error",
       {folder, store, "BleBridge after Store", "Backend after BleBridge", "Vault after Backend",
        "window after states"}},
  };
  for (const auto& c : cases) {
    SetupRecorder rec;
    if (c.resolvable) rec.dirs.dir = "/data";
    rec.folder_ok = c.folder_ok;
    rec.store_ok = c.store_ok;
    rec.backend_ok = c.backend_ok;
    if (!c.window_ok) rec.window_result = std::string("window error");
    HostApp app;
    rec.app = &app;
    const auto ports = rec.ports();
    auto done = run_setup(app_setup_steps(ports), app);
    // Has to stop the test on success, since error() is read on the next line.
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), c.error);
    EXPECT_EQ(rec.events, c.events);
  }
  EXPECT_EQ(kStorageFailure, "Cannot open Velandro storage");
  EXPECT_EQ(kServicesFailure, "Cannot initialize Velandro services");
}

TEST(Setup, TheAppFolderIsPrivateToItsOwner) {
  // The process id keeps test runs at the same time out of each other's folders, and the removal
  // clears whatever an earlier run with the same id left.
  const auto base =
      std::filesystem::temp_directory_path() / ("velandro-folder-" + std::to_string(::getpid()));
  std::filesystem::remove_all(base);
  // Neither base nor "share" exists yet, so the missing parents must be created too.
  const auto folder = base / "share" / "com.velandro.desktop";
  ASSERT_TRUE(create_private_folder(folder));
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be read, write and search for the owner
  // and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(create_private_folder(folder));  // an existing folder is fine

  const auto file = base / "a-file";
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // next check.
  std::ofstream(file) << "x";
  // An existing path is accepted only when it is a folder. A plain file fails, both as the target
  // and as a parent of it.
  EXPECT_FALSE(create_private_folder(file));
  EXPECT_FALSE(create_private_folder(file / "com.velandro.desktop"));
  std::filesystem::remove_all(base);
}

TEST(ContextThread, RunsTheWorkOnItsOwnThreadWithTheLargeStack) {
  EXPECT_EQ(kContextStackBytes, 8388608u);
  std::size_t stack = 0;
  bool other_thread = false;
  // Taken before the call, because pthread_self inside the lambda names the new thread.
  const pthread_t caller = pthread_self();
  // The lambda writes to locals by reference and they are read right after the call, so
  // run_on_own_thread must not return before the work has finished.
  auto done = run_on_own_thread(kContextStackBytes, [&] {
    pthread_attr_t attr;
    // Asks the running thread for its real attributes, so the test measures the stack that was
    // granted, not the one requested. The attributes it fills in must be destroyed afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(caller, pthread_self());
  });
  ASSERT_TRUE(done.ok());
  EXPECT_TRUE(other_thread);
  // At least, not exactly: the system may round the size up.
  EXPECT_GE(stack, kContextStackBytes);
}

TEST(ContextThread, AnImpossibleStackIsReportedNotRun) {
  bool ran = false;
  auto done = run_on_own_thread(1, [&] { ran = true; });  // below the system minimum
  EXPECT_FALSE(done.ok());
  // Shows that a thread that cannot be created is not replaced by running the work on the caller's
  // own, possibly smaller, stack.
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace velandro

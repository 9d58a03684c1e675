// Real runs of the app binary: start-up failures, the single-instance hand-over and the window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace velandro {
namespace {

struct ScriptRun {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs a shell script (with APP set to the app binary) and collects what it prints. Scripts
// send the output of session buses to files: services a bus started may outlive it and would
// hold the pipe open.
ScriptRun run_script(const std::string& body) {
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("velandro-run-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  std::filesystem::create_directories(dir);
  const auto script = dir / "run.sh";
  // Under the sanitizers, the system libraries' own lifetime allocations are not our leaks.
  std::ofstream(script) << "set -u\nAPP='" << VELANDRO_APP_PATH << "'\nTMP='" << dir.string()
                        << "'\nexport LSAN_OPTIONS='suppressions=" << VELANDRO_SOURCE_DIR
                        << "/apps/desktop/host/tests/lsan.supp'\nexport NO_AT_BRIDGE=1\n"
                        << body;
  ScriptRun run;
  FILE* pipe = ::popen(("/bin/sh '" + script.string() + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::filesystem::remove_all(dir);
  return run;
}

bool has_display() { return std::getenv("DISPLAY") != nullptr; }

TEST(AppRun, WithoutADisplayItCannotStart) {
  ScriptRun run = run_script(
      "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=\"$TMP\" \"$APP\"\n"
      "echo \"status=$?\"\n");
  EXPECT_NE(run.output.find("Velandro could not start"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("status=0"), std::string::npos) << run.output;
}

TEST(AppRun, AnUnopenableStoreEndsStartUpWithoutAWindow) {
  if (!has_display()) GTEST_SKIP() << "needs a display";
  const char* setups[] = {
      // The data folder is a file, so the app folder cannot be made in it.
      "touch \"$TMP/data\"\n",
      // The folder is fine but the database is a folder.
      "mkdir -p \"$TMP/data/com.velandro.desktop/velandro.sqlite3\"\n",
  };
  for (const char* setup : setups) {
    ScriptRun run =
        run_script(std::string(setup) +
                   "XDG_DATA_HOME=\"$TMP/data\" dbus-run-session -- \"$APP\" >\"$TMP/out\" 2>&1\n"
                   "echo \"status=$?\"\ncat \"$TMP/out\"\n");
    EXPECT_NE(run.output.find("Cannot open Velandro storage"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("status=1"), std::string::npos) << run.output;
  }
}

TEST(AppRun, ASecondLaunchRaisesTheRunningWindowAndEnds) {
  if (!has_display()) GTEST_SKIP() << "needs a display";
  ScriptRun run = run_script(R"SH(
export TMP XDG_DATA_HOME="$TMP/data"
dbus-run-session -- sh -c '
  windows() { xwininfo -root -tree | grep "\"Velandro\": (\"velandro\"" ; }
  "$0" >"$TMP/first.log" 2>&1 & pid=$!
  i=0; while [ $i -lt 200 ] && [ -z "$(windows)" ]; do sleep 0.05; i=$((i+1)); done
  # Leaks are checked in the running instance; the hand-over of GLib in a second launch
  # keeps a few bytes under load that the sanitizer cannot trace past g_malloc.
  ASAN_OPTIONS=detect_leaks=0 timeout 20 "$0" >"$TMP/second.log" 2>&1; echo "second=$?"
  grep -v -E "dbus-daemon|portal|pw.conf|WARNING|^$" "$TMP/second.log"
  sleep 0.3
  echo "windows=$(windows | wc -l)"
  id=$(windows | head -n 1 | awk "{print \$1}")
  xprop -id "$id" WM_NORMAL_HINTS | grep "minimum size"
  xwininfo -id "$id" | grep -E "Width|Height"
  echo "mode=$(stat -c %a "$XDG_DATA_HOME/com.velandro.desktop")"
  kill -TERM $pid
  i=0; while [ $i -lt 300 ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done
  if kill -0 $pid 2>/dev/null; then echo "still running"; kill -KILL $pid; fi
  wait $pid; echo "first=$?"
  grep -E "Velandro|ERROR|runtime error|SUMMARY|#[0-9]" "$TMP/first.log" | head -n 40
' "$APP" >"$TMP/out" 2>&1
cat "$TMP/out"
)SH");
  EXPECT_NE(run.output.find("second=0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("windows=1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("minimum size: 860 by 620"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Width: 1280"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Height: 840"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("mode=700"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("first=0"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("still running"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace velandro

// A 24 MiB writeBytes and readBytes round trip through the dispatcher, as the page sends it:
// JSON text in, the answer envelope serialised out. Reports the time and the peak memory.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench_folder.hpp"
#include "command/dispatcher.hpp"
#include "common/base64.hpp"
#include "common/runtime.hpp"
#include "main/command_table.hpp"
#include "platform/statvfs_volume_info.hpp"
#include "store/store.hpp"
#include "store/store_limits.hpp"

namespace velandro::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The serialised envelope of one answer, as a transport would carry it.
class SerialisingReply final : public ReplyPort {
 public:
  // The envelope is serialised before the lock is taken, so the mutex covers only handing over the
  // text.
  void answer(Answer answer) override {
    std::string text = answer.envelope().dump();
    std::lock_guard<std::mutex> hold(mutex_);
    text_ = std::move(text);
    done_.notify_all();
  }
  // The predicate also covers an answer that arrived before the wait began, when the notification
  // has already passed.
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

// Turns the callback into a blocking call: it returns only once the reply has been answered.
std::string call(Dispatcher& dispatcher, const std::string& message) {
  auto reply = std::make_shared<SerialisingReply>();
  dispatcher.dispatch_message(message, reply, nullptr);
  return reply->wait();
}

// Resident set figures of this process from /proc, in KiB.
long status_kib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // The colon makes the field name match in full. From "VmRSS:   5120 kB", stol skips the blanks
    // and stops at the unit, giving 5120.
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}
// On Linux, writing 5 here lowers the peak figure VmHWM to the current resident size, so earlier
// allocations don't count in the later reading.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace
}  // namespace velandro::bench

int main() {
  using namespace velandro;
  using namespace velandro::bench;
  // Locals are destroyed in reverse order, so the dispatcher goes before the runtime, volume and
  // store that app points to, and the folder goes last.
  BenchFolder folder("store-round-trip");
  auto store = open_store(folder.path());
  if (!store) return 1;
  StatvfsVolumeInfo volume;
  Runtime runtime;
  HostApp app;
  app.runtime = &runtime;
  app.store = store->get();
  app.volume_info = &volume;
  Dispatcher dispatcher(command_table(), app);

  std::vector<std::uint8_t> bytes(kMaxStoreFileBytes);
  // Keeps the low eight bits: index 1 gives 239 and index 2 gives 222. As 7919 is odd, each run of
  // 256 bytes holds every byte value once.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7919);
  // Base64 text has no quotes or backslashes, so it can be spliced into the JSON below without
  // escaping.
  const std::string encoded = base64_encode(bytes);
  std::string write_message =
      R"({"cmd":"local_store","args":{"request":{"op":"writeBytes","path":"big.fit","text":")" +
      encoded + R"("}}})";
  const std::string read_message =
      R"({"cmd":"local_store","args":{"request":{"op":"readBytes","path":"big.fit"}}})";
  const std::string expected_read = R"({"ok":true,"value":")" + encoded + R"("})";
  bytes = {};

  reset_peak();
  // The request texts and the expected answer already exist here, so subtracting this figure
  // leaves them out of the reported peak.
  const long base_kib = status_kib("VmRSS");
  auto start = Clock::now();
  std::string written = call(dispatcher, write_message);
  auto middle = Clock::now();
  std::string read = call(dispatcher, read_message);
  auto end = Clock::now();
  const long peak_kib = status_kib("VmHWM");
  runtime.shutdown();

  // Both answers are compared as whole text, so a different key order or an error envelope also
  // fails the run.
  bool ok = written == R"({"ok":true,"value":null})" && read == expected_read;
  auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("24 MiB round trip through the dispatcher (%zu base64 characters)\n", encoded.size());
  std::printf("  writeBytes %.1f ms, readBytes %.1f ms, total %.1f ms\n", ms(middle - start),
              ms(end - middle), ms(end - start));
  std::printf("  peak memory above the request texts: %.1f MiB (resident %.1f MiB at start)\n",
              (peak_kib - base_kib) / 1024.0, base_kib / 1024.0);
  if (!ok) std::fprintf(stderr, "bench_store_round_trip: the round trip did not match\n");
  return ok ? 0 : 1;
}

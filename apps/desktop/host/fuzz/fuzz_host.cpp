#include "fuzz/fuzz_host.hpp"

#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "ble/ble_teardown.hpp"
#include "main/command_table.hpp"
#include "store/read_store_bytes.hpp"

namespace velandro::fuzz {
namespace {

// Bounds short enough that an input waiting on one costs little; the simulated radio answers
// far inside them.
BleTimeouts fuzz_timeouts() {
  BleTimeouts t;
  for (auto* bound :
       {&t.open_adapter, &t.adapter_events, &t.adapter_state, &t.scan_start, &t.scan_stop,
        &t.known_peripherals, &t.fallback_scan_start, &t.unknown_device_wait, &t.connect,
        &t.discover, &t.notification_stream, &t.subscribe, &t.read, &t.write, &t.disconnect,
        &t.connection_check, &t.candidate_lookup})
    *bound = std::max(BleTimeouts::ms(2), *bound / 400);
  t.unknown_device_poll = BleTimeouts::ms(1);
  return t;
}

// The everyday scenario, with both devices known to the adapter and connecting at once.
SimScenario fuzz_scenario() {
  SimScenario s = *named_sim_scenario("happy-ride");
  for (auto& device : s.devices) {
    device.known = true;
    device.connect_ms = 0;
  }
  return s;
}

// The transport's side of one call: the answer serialized as the web host does, and counted.
// With VELANDRO_FUZZ_TRACE set, the answers are written to standard error (cut short), to
// read what a reproducer does.
class CountingReply final : public ReplyPort {
 public:
  void answer(Answer answer) override {
    auto text = answer.envelope().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.empty()) std::abort();
    if (tracing()) std::fprintf(stderr, "answer: %.300s\n", text.c_str());
    ++count_;
  }
  static bool tracing() {
    static const bool on = std::getenv("VELANDRO_FUZZ_TRACE") != nullptr;
    return on;
  }
  int count() const { return count_.load(); }

 private:
  std::atomic<int> count_{0};
};

std::filesystem::path temp_root() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

constexpr std::string_view kFolderPrefix = "velandro-fuzz-";

// Folders of fuzz processes that are gone (a crash ends a process without its clean-up); each
// folder is named after its process.
void remove_stale_folders(const std::filesystem::path& root) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    long pid = std::strtol(name.c_str() + kFolderPrefix.size(), nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      std::filesystem::remove_all(entry.path(), error);
  }
}

}  // namespace

TempFolder::TempFolder() {
  const auto root = temp_root();
  remove_stale_folders(root);
  std::string pattern =
      (root / (std::string(kFolderPrefix) + std::to_string(getpid()) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

FuzzHost::FuzzHost()
    : dialogs_(folder_.path() / "import" / "training.zwo", folder_.path() / "saved.out"),
      radios_(fuzz_scenario()),
      sim_(radios_.take()),
      ble_(std::make_unique<BleBridge>(fuzz_timeouts())),
      runtime_idle_(runtime_),
      keep_awake_(keep_awake_system_),
      dispatcher_(command_table(), app_),
      channels_(PageChannels::create(
          main_, [](std::uint64_t, std::uint64_t, const nlohmann::json& message) {
            // What the web host does with every channel message.
            (void)message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
          })) {
  std::filesystem::create_directories(folder_.path() / "import");
  std::ofstream(folder_.path() / "import" / "training.zwo")
      << "<workout_file><name>Fuzz</name><workout><SteadyState Duration=\"60\" "
         "Power=\"0.5\"/></workout></workout_file>";
  open_store_fresh();
  app_.runtime = &runtime_;
  app_.main_thread = &main_;
  app_.volume_info = &volume_;
  app_.dialogs = &dialogs_;
  app_.opener = &opener_;
  app_.keep_awake = &keep_awake_;
  app_.ble_central = sim_.get();
  app_.ble = ble_.get();
  app_.store_bytes = [this](std::string_view path) -> Result<std::vector<std::uint8_t>> {
    if (!store_) return HostError::storage;
    return read_store_bytes(*store_, path);
  };
  reset();
}

FuzzHost::~FuzzHost() {
  ending_ = true;
  reset();
  main_.run_pending();
}

void FuzzHost::open_store_fresh() {
  app_.store = nullptr;
  store_.reset();
  std::error_code error;
  std::filesystem::remove_all(folder_.path() / "store", error);
  auto opened = open_store(folder_.path() / "store");
  if (!opened) std::abort();
  store_ = std::move(opened).value();
  app_.store = store_.get();
  auto state = store_->state().lock();
  store_changes_ = sqlite3_total_changes64((*state)->db.handle());
  reset_vault();
}

// The vault as a fresh host finds it: no credentials, no key read, no sessions. Only a vault
// whose lock an input poisoned is made anew.
void FuzzHost::reset_vault() {
  credentials_.clear();
  if (vault_) {
    if (auto state = vault_->state().lock()) {
      **state = VaultState{};
      return;
    }
  }
  app_.vault = nullptr;
  vault_.reset();
  vault_ = std::make_unique<Vault>(credentials_, runtime_.blocking_executor());
  app_.vault = vault_.get();
}

// Puts the tree back to its empty root when the last input changed anything.
void FuzzHost::clear_store() {
  {
    auto state = store_->state().lock();
    if (state) {
      sqlite3* db = (*state)->db.handle();
      if (sqlite3_total_changes64(db) == store_changes_) return;
      if ((*state)->db.exec("DELETE FROM chunks; DELETE FROM files WHERE path<>''; "
                            "DELETE FROM secrets;")) {
        store_changes_ = sqlite3_total_changes64(db);
        reset_vault();
        return;
      }
    }
  }
  open_store_fresh();
}

void FuzzHost::dispatch(std::string_view text, bool checked) {
  auto reply = std::make_shared<CountingReply>();
  dispatcher_.dispatch_message(text, reply, channels_->port());
  drain();
  if (checked && reply->count() != 1) {
    std::fprintf(stderr, "velandro-fuzz: the call was answered %d times\n", reply->count());
    std::abort();
  }
}

void FuzzHost::drain() {
  runtime_idle_.drain([this] { return main_.run_pending(); });
}

// The input left the session alone when it is still the current one and the radio was not
// called: nothing of the bridge changed.
bool FuzzHost::ble_untouched() {
  if (!session_ || sim_->call_count() != radio_calls_) return false;
  return current_session() == session_;
}

// Between inputs the runtime is idle, so the bridge's lock is free unless a body poisoned it
// (then there is no session to keep): it is read here, with no hop to a worker and back.
std::shared_ptr<BleOwnerSession> FuzzHost::current_session() {
  auto current = ble_->current().try_lock();
  return current ? **current : nullptr;
}

// Closes whatever session the input left and opens, on a fresh radio (its log starts empty), the
// session the next input finds: the trainer connected and discovered on a known link.
void FuzzHost::reset_ble() {
  boost::asio::co_spawn(runtime_.executor(), close_current_session(*ble_), boost::asio::use_future)
      .wait();
  session_.reset();
  drain();
  if (ending_) return;
  // A bridge whose lock a body poisoned answers "busy" from then on; the next input finds a
  // sound one.
  if (ble_->current().poisoned()) {
    ble_ = std::make_unique<BleBridge>(fuzz_timeouts());
    app_.ble = ble_.get();
  }
  // A closed session can leave state in the radio itself (its timers, connections in flight);
  // a fresh radio is the state every input finds.
  sim_.reset();
  sim_ = radios_.take();
  app_.ble_central = sim_.get();
  std::string open = "{\"cmd\":\"ble_open\",\"args\":{\"owner\":\"" + std::string(kOwner) +
                     "\",\"events\":{\"__channel\":1}}}";
  dispatch(open, true);
  // The trainer connected and discovered on a known link, so that an input can read and write.
  for (std::string_view op : {"connect", "discover"}) {
    dispatch("{\"cmd\":\"ble_operation\",\"args\":{\"owner\":\"" + std::string(kOwner) +
                 "\",\"request\":{\"op\":\"" + std::string(op) + "\",\"id\":\"" +
                 std::string(kTrainerId) + "\",\"link\":\"" + std::string(kLink) + "\"}}}",
             true);
  }
  session_ = current_session();
  if (!session_) std::abort();
  radio_calls_ = sim_->call_count();
}

void FuzzHost::reset() {
  if (ending_ || !ble_untouched()) reset_ble();
  keep_awake_.set_keep_awake(false);
  channels_->begin_generation();
  clear_store();
}

void FuzzHost::deliver(std::string_view text) {
  dispatch(text, true);
  reset();
}

}  // namespace velandro::fuzz

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/uuid.hpp"

namespace velandro {

// Why a platform Bluetooth call failed. Only opening the adapter tells the reasons apart; the
// bridge turns every other failure into "ble" and drops the detail.
enum class BleFailure { failed, unsupported, unauthorized };

// Every call answers through its callback at most once, from any thread, possibly before the
// call returns. A call that never answers is a hang; the bridge bounds every call itself.
template <class T>
using BleCallback = std::function<void(Result<T, BleFailure>)>;

using BleBytes = std::vector<std::uint8_t>;

// A 48-bit device address, most significant byte first.
struct BleAddress {
  std::array<std::uint8_t, 6> bytes{};
  bool operator==(const BleAddress&) const = default;
  auto operator<=>(const BleAddress&) const = default;
};

enum class BleAdapterPower { powered_on, powered_off, unknown };

struct BleAdvertisement {
  std::optional<std::string> local_name;  // UTF-8 as advertised
  std::vector<Uuid> service_uuids;
};

struct BleCharacteristic {
  Uuid service;
  Uuid uuid;
  bool read = false;
  bool write = false;
  bool notify = false;
  bool indicate = false;
};

struct BleNotification {
  Uuid service;
  Uuid characteristic;
  BleBytes value;
};

struct BleAdapterEvent {
  enum class Kind { discovered, updated, services_advertisement, disconnected, state, other };
  Kind kind = Kind::other;
  BleAddress address;                                // the device, for device events
  BleAdapterPower state = BleAdapterPower::unknown;  // for state events
};

// A stream of platform events delivered in order to one sink. stop() guarantees that once it
// returns no delivery is running (unless stop is called from inside the sink) and none starts.
template <class Event>
class BleStream {
 public:
  virtual ~BleStream() = default;
  // `ended` runs once when the platform ends the stream.
  virtual void start(std::function<void(Event)> sink, std::function<void()> ended) = 0;
  virtual void stop() = 0;
};

using BleEventStream = BleStream<BleAdapterEvent>;
using BleNotificationStream = BleStream<BleNotification>;

class BlePeripheral {
 public:
  virtual ~BlePeripheral() = default;
  virtual BleAddress address() const = 0;
  virtual void advertisement(BleCallback<BleAdvertisement> done) = 0;
  virtual void connect(BleCallback<Unit> done) = 0;
  virtual void is_connected(BleCallback<bool> done) = 0;
  virtual void disconnect(BleCallback<Unit> done) = 0;
  virtual void discover(BleCallback<Unit> done) = 0;
  // What the last discovery found, in the platform's order.
  virtual std::vector<BleCharacteristic> characteristics() = 0;
  virtual void open_notifications(BleCallback<std::shared_ptr<BleNotificationStream>> done) = 0;
  virtual void subscribe(const BleCharacteristic& characteristic, BleCallback<Unit> done) = 0;
  virtual void read(const BleCharacteristic& characteristic, BleCallback<BleBytes> done) = 0;
  virtual void write(const BleCharacteristic& characteristic, BleBytes bytes,
                     BleCallback<Unit> done) = 0;
};

using BlePeripherals = std::vector<std::shared_ptr<BlePeripheral>>;

class BleAdapter {
 public:
  virtual ~BleAdapter() = default;
  virtual void state(BleCallback<BleAdapterPower> done) = 0;
  virtual void open_events(BleCallback<std::shared_ptr<BleEventStream>> done) = 0;
  virtual void start_scan(std::vector<Uuid> services, BleCallback<Unit> done) = 0;
  virtual void stop_scan(BleCallback<Unit> done) = 0;
  virtual void known_peripherals(BleCallback<BlePeripherals> done) = 0;
  virtual void peripheral(BleAddress address, BleCallback<std::shared_ptr<BlePeripheral>> done) = 0;
};

// The platform's Bluetooth LE central: its first adapter ("unsupported" when there is none,
// "unauthorized" when access is refused).
class BleCentral {
 public:
  virtual ~BleCentral() = default;
  virtual void first_adapter(BleCallback<std::shared_ptr<BleAdapter>> done) = 0;
};

// A 16-bit UUID on the Bluetooth base UUID.
Uuid ble_uuid16(std::uint16_t short_uuid);

// "AA:BB:CC:DD:EE:FF", upper case.
std::string ble_address_text(const BleAddress& address);
// Reads "AA:BB:CC:DD:EE:FF" (hex digits of either case).
std::optional<BleAddress> parse_ble_address(std::string_view text);

}  // namespace velandro

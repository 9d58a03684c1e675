// The bridge's fixed rules: bounds, allow-lists, device ids, names and request parsing.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "ble/ble_allow_lists.hpp"
#include "ble/ble_device_id.hpp"
#include "ble/ble_request.hpp"
#include "ble/ble_tasks.hpp"
#include "ble/ble_timeouts.hpp"
#include "common/sha256.hpp"

namespace velandro {
namespace {

using Json = nlohmann::json;
using std::chrono::milliseconds;

// These numbers are repeated on purpose: changing a default fails here until the table is changed
// too. The table stores milliseconds, so 12000 for connect is 12 seconds.
TEST(BleTimeouts, DefaultsAreTheProductValues) {
  const BleTimeouts t;
  const std::pair<milliseconds, int> table[] = {
      {t.open_adapter, 8000},
      {t.adapter_events, 3000},
      {t.adapter_state, 3000},
      {t.scan_start, 4000},
      {t.scan_stop, 2000},
      {t.known_peripherals, 2000},
      {t.fallback_scan_start, 3000},
      {t.unknown_device_wait, 5000},
      {t.unknown_device_poll, 180},
      {t.connect, 12000},
      {t.discover, 9000},
      {t.notification_stream, 3000},
      {t.subscribe, 4000},
      {t.read, 3000},
      {t.write, 4000},
      {t.disconnect, 3000},
      {t.connection_check, 1000},
      {t.candidate_lookup, 2000},
  };
  // The rows carry no names, so the index in the message is what leads to the failing entry.
  for (std::size_t i = 0; i < std::size(table); ++i)
    EXPECT_EQ(table[i].first.count(), table[i].second) << "row " << i;
  EXPECT_EQ(kMaxForwardedValue, 512u);
}

// Reads the text as base 16, with or without a 0x prefix. Text that is not a number makes stoi
// throw, and the cast keeps just the low 16 bits.
std::uint16_t hex16(const Json& v) {
  return static_cast<std::uint16_t>(std::stoi(v.get<std::string>(), nullptr, 16));
}

TEST(BleAllowLists, WritePayloadsFollowTheSharedTable) {
  std::ifstream file(std::string(VELANDRO_SOURCE_DIR) + "/tests/fixtures/ble-write-payloads.json");
  ASSERT_TRUE(file.good());
  Json table = Json::parse(file);
  // An empty or shortened table would let the loop below pass while checking little or nothing, so
  // a minimum size is required first.
  ASSERT_GE(table["cases"].size(), 15u);
  for (const auto& c : table["cases"]) {
    auto bytes = c["bytes"].get<std::vector<std::uint8_t>>();
    EXPECT_EQ(write_allowed(ble_uuid16(hex16(c["service"])), ble_uuid16(hex16(c["characteristic"])),
                            bytes),
              c["allowed"].get<bool>())
        << c["name"];
  }
}

TEST(BleAllowLists, ReadsSubscriptionsAndScans) {
  struct Row {
    std::uint16_t service, characteristic;
    bool read, subscribe_with_indicate, subscribe_without_indicate, forward;
  };
  // Access goes by the pair, not by either number alone: 0x2A37 is allowed under 0x180D but
  // refused under 0x1826. Reading and subscribing do not overlap in any row. 0x2AD9 can be
  // subscribed only when indications are available, while the other subscribable pairs do not need
  // them. Whatever can be subscribed is also forwarded.
  const Row rows[] = {
      {0x180A, 0x2A29, true, false, false, false},  {0x180A, 0x2A24, true, false, false, false},
      {0x180A, 0x2A25, true, false, false, false},  {0x180A, 0x2A26, true, false, false, false},
      {0x180A, 0x2A27, true, false, false, false},  {0x180A, 0x2A28, false, false, false, false},
      {0x180F, 0x2A19, true, false, false, false},  {0x1826, 0x2ACC, true, false, false, false},
      {0x1826, 0x2AD8, true, false, false, false},  {0x1826, 0x2AD9, false, true, false, true},
      {0x1826, 0x2AD2, false, true, true, true},    {0x1826, 0x2ADA, false, true, true, true},
      {0x180D, 0x2A37, false, true, true, true},    {0x1826, 0x2A37, false, false, false, false},
      {0x1818, 0x2A63, false, false, false, false}, {0x180F, 0x2ACC, false, false, false, false},
  };
  for (const auto& r : rows) {
    Uuid s = ble_uuid16(r.service), c = ble_uuid16(r.characteristic);
    // Prints the failing pair in hex, the way the table writes it.
    SCOPED_TRACE(::testing::Message() << std::hex << r.service << "/" << r.characteristic);
    EXPECT_EQ(read_allowed(s, c), r.read);
    EXPECT_EQ(subscribe_allowed(s, c, true), r.subscribe_with_indicate);
    EXPECT_EQ(subscribe_allowed(s, c, false), r.subscribe_without_indicate);
    EXPECT_EQ(forward_allowed(s, c), r.forward);
  }
  EXPECT_TRUE(scan_allowed(ble_uuid16(0x1826)));
  EXPECT_TRUE(scan_allowed(ble_uuid16(0x180D)));
  EXPECT_FALSE(scan_allowed(ble_uuid16(0x180A)));
  // The full 128-bit value counts: the same short number on another base is not listed.
  Uuid other = ble_uuid16(0x1826);
  other.bytes[15] ^= 1;
  EXPECT_FALSE(scan_allowed(other));
}

TEST(BleDeviceId, HashesThePrefixAndTheUpperCaseAddress) {
  BleAddress a{{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}};
  EXPECT_EQ(address_text(a), "00:11:22:33:44:55");
  // The literal digest pins the id without using the project's own hash function. The second
  // address is checked against that function instead, which spells out the exact text that goes
  // in: a fixed prefix and the colon-separated address. A change to either, even in letter case,
  // gives a device a different id.
  EXPECT_EQ(device_id(a), "863a4fed3e930aeab3e826f28c3a68770cf84c6df913c07b11d0b7a66da68263");
  BleAddress b{{0xC0, 0xFF, 0xEE, 0x0A, 0xBC, 0x01}};
  EXPECT_EQ(address_text(b), "C0:FF:EE:0A:BC:01");
  EXPECT_EQ(device_id(b), to_hex(sha256("velandro:ble:C0:FF:EE:0A:BC:01")));
}

TEST(BleCleanName, RemovesControlCharactersAndCutsTo96CodePoints) {
  const std::string hundred(100, 'x');
  std::string multibyte;
  for (int i = 0; i < 100; ++i) multibyte += "\xC3\xA9";  // é
  struct Row {
    std::string in, out;
  };
  // Removal comes before the cut: ten tabs and 100 letters still give 96 letters. The limit counts
  // code points, so the two-byte letter keeps 96 * 2 = 192 bytes. The literal with the broken byte
  // is split because a hex escape would otherwise take the following c as another digit.
  const Row rows[] = {
      {"Trainer", "Trainer"},
      {"KICK\tR \xC2\x85X\x7F", "KICKR X"},  // tab, U+0085, DEL
      {"\x01\x02\x1F\xC2\x80\xC2\x9F", ""},  // only control characters
      {hundred, std::string(96, 'x')},
      {std::string(10, '\t') + hundred, std::string(96, 'x')},  // removed ones do not count
      {multibyte, multibyte.substr(0, 192)},                    // code points, not bytes
      {"\xF0\x9F\x9A\xB4 Bike", "\xF0\x9F\x9A\xB4 Bike"},
      {"ab\xFF"
       "c",
       "ab\xEF\xBF\xBD"
       "c"},  // a broken byte becomes U+FFFD
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(clean_name(r.in), r.out) << r.in;
}

TEST(BleRequest, ReadsEveryVariantAndRefusesWithTheFrameworkText) {
  const std::string id(64, 'a');
  const std::string link = "11111111-1111-4111-8111-111111111111";
  const std::string ftms = "00001826-0000-1000-8000-00805f9b34fb";
  struct Row {
    Json request;
    std::string refusal;  // empty: parses
  };
  // UUIDs are accepted in braces, with the urn prefix, without hyphens and in either case. A
  // device id is only required to be a string, so "short" parses here. In the refusals, the list
  // of expected fields depends on the operation and leaves out op, and a byte outside 0..255 is
  // reported differently from one that is not an integer.
  const Row rows[] = {
      {{{"op", "state"}}, ""},
      {{{"op", "close"}}, ""},
      {{{"op", "scan"}, {"service", "{00001826-0000-1000-8000-00805F9B34FB}"}, {"scan", link}}, ""},
      {{{"op", "scan"},
        {"service", "urn:uuid:" + ftms},
        {"scan", "11111111111141118111111111111111"}},
       ""},
      {{{"op", "stopScan"}, {"scan", link}}, ""},
      {{{"op", "connect"}, {"id", "short"}, {"link", link}}, ""},
      {{{"op", "write"},
        {"id", id},
        {"link", link},
        {"service", ftms},
        {"characteristic", ftms},
        {"bytes", {0, 255}}},
       ""},
      {{{"op", "nope"}},
       "unknown variant `nope`, expected one of `state`, `close`, `scan`, "
       "`stopScan`, `connect`, `disconnect`, `discover`, `read`, `write`"},
      {{{"scan", link}}, "missing field `op`"},
      {{{"op", "stopScan"}}, "missing field `scan`"},
      {{{"op", "stopScan"}, {"scan", link}, {"x", 1}}, "unknown field `x`, expected one of `scan`"},
      {{{"op", "read"},
        {"id", id},
        {"link", link},
        {"service", ftms},
        {"characteristic", ftms},
        {"bytes", Json::array()}},
       "unknown field `bytes`, expected one of `id`, `link`, `service`, `characteristic`"},
      {{{"op", "connect"}, {"id", 7}, {"link", link}},
       "invalid type: integer `7`, expected a string"},
      {{{"op", "connect"}, {"id", id}, {"link", "not-a-uuid"}}, "invalid UUID in field `link`"},
      {{{"op", "write"},
        {"id", id},
        {"link", link},
        {"service", ftms},
        {"characteristic", ftms},
        {"bytes", {0, 256}}},
       "invalid value: integer `256`, expected u8"},
      {{{"op", "write"},
        {"id", id},
        {"link", link},
        {"service", ftms},
        {"characteristic", ftms},
        {"bytes", {-1}}},
       "invalid value: integer `-1`, expected u8"},
      {{{"op", "write"},
        {"id", id},
        {"link", link},
        {"service", ftms},
        {"characteristic", ftms},
        {"bytes", {1.5}}},
       "invalid type: floating point `1.5`, expected u8"},
  };
  for (const auto& r : rows) {
    // The args object is empty because the request is passed separately. The command name given
    // here reappears in the refusal text.
    Args args("ble_operation", Json::object(), nullptr);
    auto parsed = parse_operation(args, r.request);
    if (r.refusal.empty()) {
      // The streamed text is evaluated only when the check fails, so the error is not read from a
      // result that parsed.
      EXPECT_TRUE(parsed.ok()) << r.request.dump() << ": " << parsed.error().message;
    } else {
      // This one must stop the test: going on would read the error of a result that has none.
      ASSERT_FALSE(parsed.ok()) << r.request.dump();
      // The fixed front part names the argument and the command, so the table needs to hold only
      // the part that varies.
      EXPECT_EQ(parsed.error().message,
                "invalid args `request` for command `ble_operation`: " + r.refusal);
    }
  }
}

TEST(BleRequest, KeepsTheValuesItRead) {
  Args args("ble_operation", Json::object(), nullptr);
  auto parsed = parse_operation(args, {{"op", "write"},
                                       {"id", "AB"},
                                       {"link", "11111111-1111-4111-8111-111111111111"},
                                       {"service", "{00001826-0000-1000-8000-00805F9B34FB}"},
                                       {"characteristic", "00002ad9-0000-1000-8000-00805f9b34fb"},
                                       {"bytes", {5, 200, 0}}});
  ASSERT_TRUE(parsed.ok());
  // std::get throws if the request was read as another operation, so this line also checks the
  // variant that was chosen.
  const auto& write = std::get<ble_op::Write>(*parsed);
  // The id keeps its upper case, while the UUIDs are compared by value, so braces and letter case
  // no longer matter. The 200 shows that bytes above 127 come through unchanged.
  EXPECT_EQ(write.id, "AB");
  EXPECT_EQ(write.service, ble_uuid16(0x1826));
  EXPECT_EQ(write.characteristic, ble_uuid16(0x2AD9));
  EXPECT_EQ(write.bytes, (std::vector<std::uint8_t>{5, 200, 0}));
}

}  // namespace
}  // namespace velandro

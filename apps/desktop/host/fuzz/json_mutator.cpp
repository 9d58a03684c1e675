/*
 * Applies one random structural change to a JSON text. mutate_json parses the text, picks a node
 * from the flat list made by nodes_of and lets Mutation::change edit it in the tree. Text that a
 * JSON tree cannot hold, such as a lone surrogate escape or a repeated key, goes in as a
 * placeholder string and is swapped for the real bytes after the tree is written out. The draws
 * all come from the caller's generator, so the same arguments and generator state give the same
 * result.
 */
#include "fuzz/json_mutator.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace velandro::fuzz {
namespace {

using Json = nlohmann::json;

// Only inputs this shallow are walked; deeper ones are left to the byte mutations.
constexpr std::size_t kWalkDepth = 32;
constexpr std::string_view kPlaceholder = "\x01raw\x01";

struct Node {
  Json* value;
  Json* parent;  // nullptr for the root
};

// The root is at depth 0 and comes first, so the list is never empty. With 32 nested arrays, the
// innermost is at depth 31 and its elements at 32 are still listed, so nothing is left out. The
// pointers hold only until the tree changes: one list serves one change.
std::vector<Node> nodes_of(Json& root) {
  std::vector<Node> nodes;
  std::vector<std::pair<Node, std::size_t>> stack{{{&root, nullptr}, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    nodes.push_back(node);
    if (depth >= kWalkDepth) continue;
    if (node.value->is_structured()) {
      for (auto& child : *node.value) stack.push_back({{&child, node.value}, depth + 1});
    }
  }
  return nodes;
}

class Mutation {
 public:
  Mutation(std::size_t max_size, std::span<const std::string> words, std::minstd_rand& random)
      : max_size_(max_size), words_(words), random_(random) {}

  // Zero is answered before the distribution is built, because n - 1 would wrap round to the
  // largest size_t.
  std::size_t below(std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  bool one_in(std::size_t n) { return below(n) == 0; }

  // A length for something big: mostly small, now and then as large as the room allows (big
  // inputs run slowly, and a few of them find what size finds).
  std::size_t big_length(std::size_t room) {
    static constexpr std::array<std::size_t, 6> kLengths = {16, 300, 4096, 20000, 40000, 1 << 20};
    std::size_t n = kLengths[one_in(16) ? below(kLengths.size()) : below(3)];
    return std::min(n, room);
  }

  std::string word() {
    if (words_.empty()) return "id";
    return words_[below(words_.size())];
  }

  Json wrong_value() {
    switch (below(12)) {
      case 0:
        return nullptr;
      case 1:
        return true;
      case 2:
        return false;
      case 3:
        return 0;
      case 4:
        return -1;
      case 5:
        return 1.5;
      case 6:
        return "";
      case 7:
        return Json::array();
      case 8:
        return Json::object();
      case 9:
        return std::numeric_limits<std::uint64_t>::max();
      case 10:
        return std::numeric_limits<std::int64_t>::min();
      default:
        return word();
    }
  }

  // Kept as text because a Json number holds a 64-bit integer or a double, and neither keeps
  // 1e999999 or 18446744073709551616 digit for digit.
  std::string raw_number() {
    static constexpr std::array<std::string_view, 9> kNumbers = {
        "1e999999", "-1e-999999",           "123456789012345678901234567890",
        "-0",       "18446744073709551616", "-9223372036854775809",
        "0.1e-400", "4294967296",           "1.7976931348623157e309"};
    if (one_in(4)) return "1" + std::string(big_length(max_size_ / 2), '0');
    return std::string(kNumbers[below(kNumbers.size())]);
  }

  std::string raw_odd_string() {
    static constexpr std::array<std::string_view, 8> kOdd = {
        "\"\\ud800\"",  "\"a\\udc00b\"",    "\"\\ud83d\"", "\"\xff\xfe\"",
        "\"\xc0\x80\"", "\"\xed\xa0\x80\"", "\"\\u0000\"", "\"\xf4\x90\x80\x80\""};
    return std::string(kOdd[below(kOdd.size())]);
  }

  std::string unknown_id() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    if (one_in(2)) {
      for (int i = 0; i < 64; ++i) id.push_back(kHex[below(16)]);
      return id;
    }
    for (int i = 0; i < 36; ++i)
      id.push_back(i == 8 || i == 13 || i == 18 || i == 23 ? '-' : i == 14 ? '4' : kHex[below(16)]);
    return id;
  }

  // Needs inner.size() <= room, which change checks first; otherwise the subtraction would wrap.
  // An array level costs 2 bytes and an object level 6. With 100 bytes inside and a room of 1000,
  // 200 object levels would need 1300 bytes, so the depth drops to 900 / 6 = 150.
  std::string nested(const std::string& inner, std::size_t room) {
    // Past any depth limit, and deep enough to overflow a thread's stack in a recursive walk.
    static constexpr std::array<std::size_t, 6> kDepths = {2, 64, 200, 1000, 5000, 30000};
    std::size_t depth = kDepths[one_in(8) ? below(kDepths.size()) : below(3)];
    bool arrays = one_in(2);
    std::size_t per_level = arrays ? 2 : 6;
    if (inner.size() + depth * per_level > room) depth = (room - inner.size()) / per_level;
    std::string out;
    out.reserve(inner.size() + depth * per_level);
    for (std::size_t i = 0; i < depth; ++i) out += arrays ? "[" : "{\"a\":";
    out += inner;
    for (std::size_t i = 0; i < depth; ++i) out += arrays ? "]" : "}";
    return out;
  }

  // n elements take 2n + 1 bytes, hence half the room: n = 3 gives [0,0,0], which is 7 bytes. With
  // n = 0 the answer is an empty array.
  std::string long_array(std::size_t room) {
    std::size_t n = big_length(room / 2);
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += i ? ",0" : "0";
    return out + "]";
  }

  // Changes one node; answers raw text to splice in place of the placeholder, if any.
  std::optional<std::string> change(Node node, std::string& duplicate_key) {
    Json& value = *node.value;
    std::size_t room = max_size_ > 64 ? max_size_ - 64 : 0;
    switch (below(11)) {
      case 0: {
        std::string inner = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (inner.size() >= room) return std::nullopt;
        value = std::string(kPlaceholder);
        return nested(inner, room);
      }
      case 1:
        value = wrong_value();
        return std::nullopt;
      case 2:
        // Up to two bytes each once written out (an escape, or UTF-8).
        value = std::string(big_length(room / 2), "a\xc3\xa9\"\\"[below(5)]);
        return std::nullopt;
      case 3:
        value = std::string(kPlaceholder);
        return raw_odd_string();
      case 4:
        value = std::string(kPlaceholder);
        return raw_number();
      case 5:
        value = std::string(kPlaceholder);
        return long_array(room);
      case 6:
        if (value.is_object() && !value.empty()) {
          auto it = value.begin();
          std::advance(it, static_cast<std::ptrdiff_t>(below(value.size())));
          // An object cannot hold a key twice, so the second value goes in under the placeholder,
          // and mutate_json renames it in the written text.
          duplicate_key = it.key();
          value[std::string(kPlaceholder)] = one_in(2) ? it.value() : wrong_value();
          return std::nullopt;
        }
        value = unknown_id();
        return std::nullopt;
      case 7:
        if (value.is_object()) {
          value[word()] = one_in(2) ? Json(word()) : wrong_value();
        } else {
          value = word();
        }
        return std::nullopt;
      case 8:
        value = unknown_id();
        return std::nullopt;
      case 9:
        if (value.is_object() && !value.empty()) {
          auto it = value.begin();
          std::advance(it, static_cast<std::ptrdiff_t>(below(value.size())));
          value.erase(it);
        } else if (value.is_array() && !value.empty()) {
          value.erase(below(value.size()));
        } else {
          value = Json::object();
        }
        return std::nullopt;
      default:
        if (value.is_array()) {
          // The first element is copied before push_back, which may move the elements to new
          // storage.
          value.push_back(one_in(2) && !value.empty() ? Json(value[0]) : wrong_value());
        } else {
          value = Json::array({value});
        }
        return std::nullopt;
    }
  }

 private:
  std::size_t max_size_;
  std::span<const std::string> words_;
  std::minstd_rand& random_;
};

bool replace_first(std::string& text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}

}  // namespace

// Brackets inside strings do not count, and the character after a backslash is skipped so that an
// escaped quote does not end the string. {"a":["]"]} gives 2. A closing bracket too many is
// ignored instead of wrapping the count below zero.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::optional<std::string> mutate_json(std::string_view text, std::size_t max_size,
                                       std::span<const std::string> words,
                                       std::minstd_rand& random) {
  // Checked before parsing, so no deep tree is built: nodes_of can list every node, and the
  // recursive dump stays shallow.
  if (nesting_depth(text) > kWalkDepth) return std::nullopt;
  Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return std::nullopt;
  Mutation mutation(max_size, words, random);
  std::vector<Node> nodes = nodes_of(root);
  std::string duplicate_key;
  // One change sets raw or duplicate_key, not both, so a single placeholder serves the two
  // replacements below.
  std::optional<std::string> raw =
      mutation.change(nodes[mutation.below(nodes.size())], duplicate_key);
  // A change may fill a string with a lone byte such as 0xC3. The default handler of dump would
  // throw on it; this one writes a replacement character.
  std::string out = root.dump(-1, ' ', false, Json::error_handler_t::replace);
  const std::string placeholder = Json(std::string(kPlaceholder)).dump();
  if (!duplicate_key.empty()) replace_first(out, placeholder, Json(duplicate_key).dump());
  if (raw) replace_first(out, placeholder, *raw);
  // Cutting comes before the size check: 200 bytes become 0 to 199, and a text that was too large
  // may fit after all.
  if (mutation.one_in(16) && !out.empty()) out.resize(mutation.below(out.size()));
  if (out.size() > max_size) return std::nullopt;
  return out;
}

}  // namespace velandro::fuzz

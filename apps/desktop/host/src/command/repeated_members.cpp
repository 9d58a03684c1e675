/*
 * Parses an IPC message through the JSON library's callback and records, per named argument, the
 * first key that occurs twice in one object. The finished value can't show this, because its
 * objects hold each key once. A stack of frames follows the open objects and arrays, and a key
 * event checks its key against those already seen in the innermost frame.
 */
#include "command/repeated_members.hpp"

#include <algorithm>
#include <unordered_set>

namespace velandro {
namespace {

struct Frame {
  bool object = false;
  std::unordered_set<std::string> keys;
  std::string current;
};

}  // namespace

nlohmann::json parse_message_noting_repeats(std::string_view text,
                                            std::vector<RepeatedMember>& repeated) {
  // The parser itself keeps an explicit stack; this one mirrors it, one frame per open value.
  std::vector<Frame> frames;
  auto note = [&](const std::string& key) {
    // frames[0] is the message, frames[1] the "args" object, frames[2..] inside one argument.
    if (frames.size() < 2 || !frames[0].object || frames[0].current != "args") return;
    // At the second x of {"args":{"p":{"x":1,"x":2}}} three frames are open, so the argument is p
    // and the key x. In {"args":{"p":1,"p":2}} two are open and p serves as both.
    const std::string& argument = frames.size() == 2 ? key : frames[1].current;
    const bool noted = std::any_of(repeated.begin(), repeated.end(),
                                   [&](const RepeatedMember& r) { return r.argument == argument; });
    if (!noted) repeated.push_back({argument, key});
  };
  auto callback = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start:
        frames.push_back(Frame{true, {}, {}});
        break;
      case Event::array_start:
        frames.push_back(Frame{false, {}, {}});
        break;
      case Event::object_end:
      case Event::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case Event::key:
        if (!frames.empty() && frames.back().object) {
          auto key = parsed.get<std::string>();
          if (!frames.back().keys.insert(key).second) note(key);
          // Stays set while the member's value is parsed, so that deeper frames can tell which
          // argument they sit under.
          frames.back().current = std::move(key);
        }
        break;
      case Event::value:
        break;
    }
    return true;
  };
  return nlohmann::json::parse(text, callback, /*allow_exceptions=*/false);
}

}  // namespace velandro

// The fuzz target's JSON mutator: it must keep producing the hostile input the page boundary is
// fuzzed with, and never more bytes than the engine gave it room for.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "fuzz/json_mutator.hpp"

namespace velandro::fuzz {
namespace {

const std::string kSeed =
    R"({"cmd":"ble_operation","args":{"owner":"8c1d3b3e-7f0a-4c55-9a43-2d1f0e6b7a10",)"
    R"("request":{"op":"connect","id":"b44685e6","link":"11111111-1111-4111-8111-111111111111"}}})";
const std::vector<std::string> kWords = {"cmd", "args", "request", "op", "local_store"};

TEST(FuzzMutator, CountsNestingOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t depth;
  };
  const std::vector<Case> cases = {
      {"", 0},          {"1", 0},
      {"[]", 1},        {"[[{}]]", 3},
      {"[\"[[[\"]", 1}, {"[\"\\\"[[\"]", 1},
      {"]]]][", 1},     {std::string(5000, '['), 5000},
  };
  for (const auto& c : cases) EXPECT_EQ(nesting_depth(c.text), c.depth) << c.text;
}

TEST(FuzzMutator, LeavesTextItCannotWalkToTheByteMutations) {
  std::minstd_rand random(1);
  for (std::string text : {std::string("{\"a\":"), std::string("not json"),
                           "{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}"}) {
    EXPECT_FALSE(mutate_json(text, 4096, kWords, random)) << text;
  }
}

// Over many mutations of one valid request: every kind of hostile input turns up, and no answer
// is larger than the room given.
TEST(FuzzMutator, ProducesEveryKindOfHostileInputWithinTheRoomGiven) {
  std::minstd_rand random(7);
  const std::size_t room = 65536;
  bool deep = false, duplicate = false, surrogate = false, not_utf8 = false, truncated = false,
       huge_number = false, long_array = false, known_word = false;
  int answered = 0;
  for (int i = 0; i < 20000; ++i) {
    auto out = mutate_json(kSeed, room, kWords, random);
    if (!out) continue;
    ++answered;
    ASSERT_LE(out->size(), room);
    auto parsed = nlohmann::json::parse(*out, nullptr, false);
    if (parsed.is_discarded()) {
      truncated |= out->size() < kSeed.size() && kSeed.compare(0, out->size(), *out) == 0;
    }
    deep |= nesting_depth(*out) > 1000 && !parsed.is_discarded();
    // Keys the mutator knows no word for can only repeat by a duplicated member.
    for (const char* key : {"\"owner\":", "\"id\":", "\"link\":"})
      duplicate |= out->find(key) != out->rfind(key);
    surrogate |= out->find("\\ud800") != std::string::npos;
    not_utf8 |= out->find('\xff') != std::string::npos;
    huge_number |= out->find("1e999999") != std::string::npos;
    long_array |= out->find("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0") !=
                  std::string::npos;
    known_word |= out->find("\"local_store\"") != std::string::npos;
  }
  EXPECT_GT(answered, 19000);
  EXPECT_TRUE(deep);
  EXPECT_TRUE(duplicate);
  EXPECT_TRUE(surrogate);
  EXPECT_TRUE(not_utf8);
  EXPECT_TRUE(truncated);
  EXPECT_TRUE(huge_number);
  EXPECT_TRUE(long_array);
  EXPECT_TRUE(known_word);
}

}  // namespace
}  // namespace velandro::fuzz

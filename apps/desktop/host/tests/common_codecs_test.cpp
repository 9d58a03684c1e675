/*
 * Pins the text forms of UUIDs, Base64, Base64url and SHA-256 digests with fixed examples.
 * Accepted UUID spellings all print as one lowercase hyphenated form, and each Base64 text
 * accepted here is the single spelling of its bytes. Near misses must come back as an empty
 * optional.
 */
#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "common/sha256.hpp"
#include "common/uuid.hpp"

namespace velandro {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Uuid, AcceptsTheFourFormsInEitherCase) {
  const std::string canonical = "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b";
  for (std::string text :
       {"0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b", "0190A1B2C3D47E5F8A6B7C8D9E0F1A2B",
        "{0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b}", "urn:uuid:0190a1b2-C3D4-7e5f-8a6b-7c8d9e0f1a2b",
        "URN:UUID:0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b"}) {
    auto uuid = parse_uuid(text);
    ASSERT_TRUE(uuid.has_value()) << text;
    EXPECT_EQ(uuid->to_string(), canonical);
    EXPECT_EQ(uuid->version(), 7);
  }
}

TEST(Uuid, RefusesEverythingElse) {
  // Several entries have the right length, so a length check alone would let them in: the third
  // has 36 characters with its hyphens misplaced, and the last is a space plus 31 digits.
  for (std::string text :
       {"", "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2", "0190a1b2c3d4-7e5f-8a6b-7c8d9e0f1a2b-",
        "{0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b", "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2g",
        "urn:uuix:0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b", "0190a1b2-c3d47-e5f-8a6b-7c8d9e0f1a2b",
        " 0190a1b2c3d47e5f8a6b7c8d9e0f1a2"}) {
    EXPECT_FALSE(parse_uuid(text).has_value()) << text;
  }
}

TEST(Base64, RoundTripsAndPadsCanonically) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
  for (const auto& [raw, text] : cases) {
    EXPECT_EQ(base64_encode(bytes_of(raw)), text);
    auto decoded = base64_decode_strict(text);
    ASSERT_TRUE(decoded.has_value()) << text;
    EXPECT_EQ(*decoded, bytes_of(raw));
  }
}

TEST(Base64, RefusesNonCanonicalText) {
  // Zh== is refused for its leftover bits: h is 33, binary 100001, and the low four bits that no
  // byte uses are not zero. Zm9= fails likewise, as 9 is 61, binary 111101.
  for (std::string text : {"Zg", "Zg=", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Z===", "====", "Zm-v",
                           "Zg==Zg==", "=Zg="}) {
    EXPECT_FALSE(base64_decode_strict(text).has_value()) << text;
  }
}

TEST(Base64Url, IsUnpaddedAndStrict) {
  EXPECT_EQ(base64url_encode(bytes_of("{\"typ\":\"local\"}")), "eyJ0eXAiOiJsb2NhbCJ9");
  EXPECT_EQ(base64url_encode(bytes_of("\xfb\xff")), "-_8");
  EXPECT_TRUE(base64url_decode_strict("-_8").has_value());
  // A single character carries six bits, too few for a byte, and -_9 differs from -_8 just in the
  // unused low bits.
  for (std::string text : {"-_8=", "+/8", "A", "-_9"})
    EXPECT_FALSE(base64url_decode_strict(text).has_value()) << text;
}

TEST(Sha256, MatchesKnownDigests) {
  EXPECT_EQ(to_hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(to_hex(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace velandro

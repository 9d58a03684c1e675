/*
 * Pins the rules for file names, file contents and size limits that guard imports, saves,
 * calendars, invitations and ride backups. Most tests walk a table of inputs with the expected
 * answer and print the failing input, so a new rule usually means a new row. The backup tests
 * build bytes with fit_bytes, then encode and hash them with the base64 and SHA-256 helpers, so a
 * row can break one property while the others still hold. The last test covers the UTF-8 checks
 * and the trimming of trailing white space.
 */
#include "shell/file_rules.hpp"

#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "common/sha256.hpp"
#include "common/utf8.hpp"

namespace velandro {
namespace {

// Filler bytes of 0x01 with the signature at offsets 8 to 11. Below 12 bytes the signature has no
// room and is left out, whatever signed_fit says.
std::vector<std::uint8_t> fit_bytes(std::size_t size, bool signed_fit = true) {
  std::vector<std::uint8_t> bytes(size, 0x01);
  if (signed_fit && size >= 12) {
    bytes[8] = '.', bytes[9] = 'F', bytes[10] = 'I', bytes[11] = 'T';
  }
  return bytes;
}

TEST(FileNames, ExtensionFollowsThePlatformPathRules) {
  struct Case {
    const char* path;
    std::optional<std::string_view> extension;
  };
  // A leading dot belongs to the name, so ".fit" has no extension while "..fit" does. Only the
  // last dot of the last path part counts: "r.d/ride" has none, and a trailing slash is ignored.
  const Case cases[] = {
      {"/home/r/RIDE.FIT", "FIT"},
      {"/home/r/ride.fit.bak", "bak"},
      {"/home/r/fit", std::nullopt},
      {"/home/r/.fit", std::nullopt},
      {"/home/r/..", std::nullopt},
      {"/home/r/.", std::nullopt},
      {"/home/r/ride.", ""},
      {"/home/r/..fit", "fit"},
      {"/home/r.d/ride", std::nullopt},
      {"/home/r/ride.fit/", "fit"},
      {"ride.tcx", "tcx"},
      {"/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
}

TEST(FileNames, ImportExtensionIsOneOfTheTenInAnyCase) {
  EXPECT_EQ(import_filter().name, "Velandro");
  EXPECT_EQ(import_filter().extensions,
            (std::vector<std::string>{"fit", "tcx", "csv", "ics", "gpx", "erg", "mrc", "zwo", "xml",
                                      "txt"}));
  struct Case {
    const char* path;
    bool accepted;
  };
  // The whole extension must match: "fits" and "fit.bak" fail. Bytes that are not UTF-8 are
  // refused, and so is the "ﬁ" ligature, because ignoring case must not turn into Unicode folding.
  const Case cases[] = {
      {"/r/RIDE.FIT", true},   {"/r/a.Gpx", true},       {"/r/a.zwo", true}, {"/r/a.txt", true},
      {"/r/a.fit.bak", false}, {"/r/fit", false},        {"/r/.fit", false}, {"/r/a.fits", false},
      {"/r/a.json", false},    {"/r/a.\xff\xfe", false}, {"/r/a.", false},   {"/r/a.ﬁt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(import_extension(c.path).has_value(), c.accepted) << c.path;
}

// Unlike the import check, this one compares against the single extension expected for the file
// being saved.
TEST(FileNames, ChosenSaveNameKeepsTheExtensionInAnyCase) {
  struct Case {
    const char* path;
    const char* expected;
    bool accepted;
  };
  const Case cases[] = {
      {"/r/ride.fit", "fit", true},   {"/r/ride.FIT", "fit", true},
      {"/r/ride.txt", "fit", false},  {"/r/ride", "fit", false},
      {"/r/.fit", "fit", false},      {"/r/Velandro.ics", "ics", true},
      {"/r/a.ics.txt", "ics", false}, {"/r/a.\xc3", "fit", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(has_expected_extension(c.path, c.expected), c.accepted) << c.path;
}

TEST(CalendarRules, LengthMarkersAndTrailingSpace) {
  const std::string minimal = "BEGIN:VCALENDAR\r\nEND:VCALENDAR";
  struct Case {
    std::string what;
    std::string text;
    bool accepted;
  };
  // The two markers take 15 and 13 bytes, so 28 is the shortest text that passes. The 27-byte row
  // is above calendar_min and still fails, because the E of the end marker is missing. Trailing
  // Unicode white space is tolerated, but nothing may come before the opening marker. The limit
  // rows fill the middle: 15 + 4,999,972 + 13 = 5,000,000.
  const Case cases[] = {
      {"minimal", minimal, true},
      {"markers only", "BEGIN:VCALENDAREND:VCALENDAR", true},
      {"27 bytes can never pass", "BEGIN:VCALENDARND:VCALENDAR", false},
      {"trailing blank lines", minimal + "\r\n\r\n  \t", true},
      {"trailing no-break and ideographic spaces", minimal + "\u00A0\u3000\u2028\u0085", true},
      {"trailing zero-width space is not white space", minimal + "\u200B", false},
      {"leading blank line", "\r\n" + minimal, false},
      {"lower-case end", "BEGIN:VCALENDAR\r\nend:VCALENDAR", false},
      {"no end", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT", false},
      {"empty", "", false},
      {"at the upper limit", "BEGIN:VCALENDAR" + std::string(5'000'000 - 28, 'x') + "END:VCALENDAR",
       true},
      {"over the upper limit",
       "BEGIN:VCALENDAR" + std::string(5'000'001 - 28, 'x') + "END:VCALENDAR", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_calendar(c.text).ok(), c.accepted) << c.what;
}

TEST(InvitationRules, OneTo4096Bytes) {
  EXPECT_FALSE(check_invitation("").ok());
  EXPECT_TRUE(check_invitation("x").ok());
  EXPECT_TRUE(check_invitation(std::string(4096, 'x')).ok());
  EXPECT_FALSE(check_invitation(std::string(4097, 'x')).ok());
  // The limit counts bytes, not characters: "é" takes two in UTF-8, so these 4096 characters make
  // 4097 bytes.
  EXPECT_FALSE(check_invitation(std::string(4095, 'x') + "\u00e9").ok()) << "4097 bytes";
  EXPECT_TRUE(check_invitation(std::string(4094, 'x') + "\u00e9").ok()) << "4096 bytes";
}

TEST(FitSignature, BytesEightToElevenAreDotFit) {
  EXPECT_TRUE(has_fit_signature(fit_bytes(12)));
  // One byte short of holding offsets 8 to 11; the check has to refuse it without reading past the
  // end.
  EXPECT_FALSE(has_fit_signature(fit_bytes(11)));
  EXPECT_FALSE(has_fit_signature(fit_bytes(20, false)));
  auto lower = fit_bytes(12);
  // The signature is compared byte for byte, so case matters here, unlike in file extensions.
  lower[9] = 'f';
  EXPECT_FALSE(has_fit_signature(lower));
}

// A backup arrives as base64 text with a hex SHA-256 digest. Both must be well formed and agree,
// and the decoded bytes must pass the size and signature checks.
TEST(BackupFit, DigestLengthEncodingSizeAndSignature) {
  auto good = fit_bytes(40);
  std::string body = base64_encode(good);
  std::string digest = to_hex(sha256(good));
  std::string upper = digest;
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  // Carries its own correct digest in the table below, so only the size and signature rules are
  // left to refuse it.
  auto eleven = std::vector<std::uint8_t>(11, 1);
  auto unsigned_fit = fit_bytes(40, false);

  struct Case {
    std::string what;
    std::string body;
    std::string digest;
    bool accepted;
  };
  // The digest must be exactly 64 lower-case hex digits. The decoder is strict: 41 bytes encode to
  // 56 characters ending in one "=", and cutting to 55 removes just that padding, which is enough
  // to fail.
  const std::vector<Case> cases = {
      {"good", body, digest, true},
      {"upper-case digest", body, upper, false},
      {"digest of 63", body, digest.substr(1), false},
      {"digest of 65", body, digest + "0", false},
      {"other bytes' digest", base64_encode(fit_bytes(41)), digest, false},
      {"white space in body", body.substr(0, 4) + " " + body.substr(4), digest, false},
      {"unpadded body", base64_encode(fit_bytes(41)).substr(0, 55), to_hex(sha256(fit_bytes(41))),
       false},
      {"11 bytes", base64_encode(eleven), to_hex(sha256(eleven)), false},
      {"no signature", base64_encode(unsigned_fit), to_hex(sha256(unsigned_fit)), false},
  };
  for (const auto& c : cases) {
    auto checked = check_backup_fit(c.body, c.digest);
    EXPECT_EQ(checked.ok(), c.accepted) << c.what;
    if (checked.ok()) {
      // Success hands back the decoded bytes, not just a yes. This comparison works because the
      // one accepted row is built from good.
      EXPECT_EQ(*checked, good);
    } else {
      EXPECT_EQ(checked.error(), HostError::invalid) << c.what;
    }
  }
}

TEST(BackupFit, SizeLimitsAtAndOverTheLine) {
  FileLimits limits;
  // 24 bytes encode to exactly 32 characters, so the first backup sits on both limits at once. 25
  // bytes need 36 characters and exceed both.
  limits.backup_max = 24;
  limits.backup_body_max = 32;
  auto at = fit_bytes(24);
  auto over = fit_bytes(25);
  EXPECT_TRUE(check_backup_fit(base64_encode(at), to_hex(sha256(at)), limits).ok());
  EXPECT_FALSE(check_backup_fit(base64_encode(over), to_hex(sha256(over)), limits).ok());
  // Now the bytes are still within backup_max, so the refusal comes from the length of the encoded
  // body alone.
  limits.backup_body_max = 31;
  EXPECT_FALSE(check_backup_fit(base64_encode(at), to_hex(sha256(at)), limits).ok());
}

// The defaults are spelled out as numbers so that changing a limit also means changing this test.
TEST(FileLimitsDefaults, AreTheCommandsLimits) {
  FileLimits d;
  EXPECT_EQ(d.import_max, 5'000'000u);
  EXPECT_EQ(d.calendar_min, 15u);
  EXPECT_EQ(d.calendar_max, 5'000'000u);
  EXPECT_EQ(d.invitation_min, 1u);
  EXPECT_EQ(d.invitation_max, 4096u);
  // Leaves room for the largest backup: 52,428,800 bytes encode to 69,905,068 characters.
  EXPECT_EQ(d.backup_body_max, 73'400'320u);
  EXPECT_EQ(d.backup_digest, 64u);
  EXPECT_EQ(d.backup_min, 12u);
  EXPECT_EQ(d.backup_max, 52'428'800u);
  EXPECT_EQ(d.fit_min, 12u);
}

TEST(RideFitPath, FourPartsWithUuids) {
  const std::string p = "0b6d3c1e-8d7a-4f7b-9a51-3c1f2e4d5a6b";
  const std::string r = "018f2b3c-4d5e-7f60-8a9b-0c1d2e3f4a5b";
  const std::string simple_r = "018f2b3c4d5e7f608a9b0c1d2e3f4a5b";
  struct Case {
    std::string path;
    std::optional<std::string> name;
  };
  // Both ids may use any of the accepted UUID spellings, and the returned name keeps the spelling
  // it was given. The fixed parts and ".fit" are case-sensitive. In the ".fit.fit" row, removing
  // one suffix leaves text that is not a UUID.
  const Case cases[] = {
      {"partitions/" + p + "/rides/" + r + ".fit", r + ".fit"},
      {"partitions/{" + p + "}/rides/" + simple_r + ".fit", simple_r + ".fit"},
      {"partitions/urn:uuid:" + p + "/rides/" + r + ".fit", r + ".fit"},
      {"partitions/" + p + "/rides/{" + r + "}.fit", "{" + r + "}.fit"},
      {"partitions/" + p + "/rides/" + r + ".FIT", std::nullopt},
      {"partitions/" + p + "/rides/" + r, std::nullopt},
      {"partitions/" + p + "/rides/.fit", std::nullopt},
      {"partitions/" + p + "/ride/" + r + ".fit", std::nullopt},
      {"Partitions/" + p + "/rides/" + r + ".fit", std::nullopt},
      {"partitions/" + p + "/rides/" + r + ".fit/", std::nullopt},
      {"/partitions/" + p + "/rides/" + r + ".fit", std::nullopt},
      {"partitions/x/rides/" + r + ".fit", std::nullopt},
      {"partitions//rides/" + r + ".fit", std::nullopt},
      {"partitions/" + p + "/rides/" + r + ".fit.fit", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ride_fit_path(c.path), c.name) << c.path;
}

TEST(SuggestedNames, FixedNamesAndTheBackupId) {
  EXPECT_EQ(kCalendarFileName, "Velandro.ics");
  EXPECT_EQ(kInvitationFileName, "Velandro.txt");
  // Parsed from braces and capitals, yet the file name comes out lower-case and hyphenated, so one
  // id gives one name.
  auto id = parse_uuid("{0B6D3C1E-8D7A-4F7B-9A51-3C1F2E4D5A6B}");
  ASSERT_TRUE(id);
  EXPECT_EQ(backup_file_name(*id), "0b6d3c1e-8d7a-4f7b-9a51-3c1f2e4d5a6b.fit");
}

TEST(Utf8, ValidityAndTrailingSpace) {
  EXPECT_TRUE(is_valid_utf8("a\u00e9\u20ac\U0001F6B2"));
  // In order: a byte UTF-8 never uses, a lead byte with nothing after it, an overlong "/", the
  // surrogate U+D800, U+110000 just past the last code point, and a lone continuation byte.
  for (const char* bad : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  EXPECT_EQ(trim_trailing_unicode_space("x \t\r\n\u00A0\u2003"), "x");
  // Trimming must step back by whole characters; the two-byte "é" before the no-break space has to
  // survive intact.
  EXPECT_EQ(trim_trailing_unicode_space("\u00e9\u00A0"), "\u00e9");
  EXPECT_EQ(trim_trailing_unicode_space("x\u00A0y"), "x\u00A0y");
  EXPECT_EQ(trim_trailing_unicode_space(" \u3000"), "");
}

}  // namespace
}  // namespace velandro

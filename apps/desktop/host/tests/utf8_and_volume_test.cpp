/*
 * Two tests pin down the edges of small host helpers: which byte strings count as UTF-8, and that
 * a folder's free space comes back as an optional, empty when the folder does not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "platform/statvfs_volume_info.hpp"

namespace velandro {
namespace {

TEST(Utf8, AcceptsWellFormedAndRefusesEverythingElse) {
  for (const std::string& good : std::vector<std::string>{
           "", "plain", "\xc3\xa9", "\xe2\x80\xa6", "\xf0\x9f\x9a\xb4", "\xef\xbf\xbf",
           "\xf4\x8f\xbf\xbf", std::string("nul\0inside", 10)}) {
    EXPECT_TRUE(is_valid_utf8(good)) << good;
  }
  // Plain bit decoding would give U+002F for all three overlong forms and U+110000 for f4 90 80
  // 80, one past the last code point, so the checker has to test ranges as well as lengths.
  for (const std::string& bad : std::vector<std::string>{
           "\x80",              // a lone continuation byte
           "\xc3",              // cut short
           "\xe2\x80",          // cut short
           "\xc0\xaf",          // overlong "/"
           "\xe0\x80\xaf",      // overlong
           "\xf0\x80\x80\xaf",  // overlong
           "\xed\xa0\x80",      // a surrogate
           "\xf4\x90\x80\x80",  // above U+10FFFF
           "\xf5\x80\x80\x80",
           "\xff",
           "a\xc3(",
       }) {
    EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(bad);
  }
}

TEST(StatvfsVolumeInfo, AnswersTheFreeSpaceOfARealFolderAndNothingForAMissingOne) {
  StatvfsVolumeInfo volume;
  auto free = volume.free_bytes(std::filesystem::temp_directory_path());
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  EXPECT_FALSE(volume.free_bytes("/nonexistent/velandro/folder").has_value());
}

}  // namespace
}  // namespace velandro

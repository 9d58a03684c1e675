#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/uuid.hpp"
#include "platform/dialogs.hpp"

namespace velandro {

// Byte limits of the file commands.
struct FileLimits {
  std::size_t import_max = 5'000'000;
  std::size_t calendar_min = 15;
  std::size_t calendar_max = 5'000'000;
  std::size_t invitation_min = 1;
  std::size_t invitation_max = 4096;
  std::size_t backup_body_max = 73'400'320;
  std::size_t backup_digest = 64;
  std::size_t backup_min = 12;
  std::size_t backup_max = 52'428'800;
  std::size_t fit_min = 12;
};

// The one filter of every file dialog, and the extensions an import accepts, in order.
inline constexpr std::string_view kFilterName = "Velandro";
inline constexpr std::array<std::string_view, 10> kImportExtensions = {
    "fit", "tcx", "csv", "ics", "gpx", "erg", "mrc", "zwo", "xml", "txt"};
FileFilter import_filter();

// The last component of a native path ("" for "/", "." and ".."; trailing "/" ignored).
std::string_view path_file_name(std::string_view path) noexcept;

// The text after the last "." of the last component. None for a name without ".", a name
// whose only "." comes first, and "." or "..". "ride." has the empty extension.
std::optional<std::string_view> path_extension(std::string_view path) noexcept;

// The allow-listed extension of an import, compared with ASCII letters folded; none when
// missing, not UTF-8 or not on the list.
std::optional<std::string_view> import_extension(std::string_view path);

// true when the chosen path's extension is `expected` (ASCII case folded) and valid UTF-8.
bool has_expected_extension(std::string_view path, std::string_view expected);

// Bytes 8 to 11 are ".FIT".
bool has_fit_signature(std::span<const std::uint8_t> bytes) noexcept;

Status<> check_calendar(std::string_view calendar, const FileLimits& limits = {});
Status<> check_invitation(std::string_view message, const FileLimits& limits = {});

// A FIT file downloaded from a backup: strict base64 whose bytes carry the FIT signature and
// the SHA-256 named by digest (lowercase hex). Answers the decoded bytes.
Result<std::vector<std::uint8_t>> check_backup_fit(std::string_view body, std::string_view digest,
                                                   const FileLimits& limits = {});

// "partitions/<uuid>/rides/<uuid>.fit": answers the file name (the fourth part).
std::optional<std::string> parse_ride_fit_path(std::string_view path);

// Suggested name of a backup's FIT file: the id as a lowercase hyphenated UUID.
std::string backup_file_name(const Uuid& id);

inline constexpr std::string_view kCalendarFileName = "Velandro.ics";
inline constexpr std::string_view kInvitationFileName = "Velandro.txt";

}  // namespace velandro

/*
 * Decides which file names and contents the file commands accept. The path helpers build on each
 * other: the last component gives the extension, which is then matched against the import list or
 * one expected word. The content checks look at sizes first and at the bytes afterwards. Nothing
 * here opens a file, and the limits come in as a parameter where they apply.
 */
#include "shell/file_rules.hpp"

#include <algorithm>

#include "common/base64.hpp"
#include "common/sha256.hpp"
#include "common/utf8.hpp"

namespace velandro {
namespace {

// Folds A to Z only and ignores the locale, so bytes of multi-byte UTF-8 characters stay as they
// are.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_equal_folded(std::string_view a, std::string_view b) {
  // The length test must come first: std::equal with three iterators would read past the end of a
  // shorter `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// Empty parts are kept: "a//b" gives "a", "" and "b". The views point into `text`, which must
// outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

FileFilter import_filter() {
  FileFilter filter{std::string(kFilterName), {}};
  for (auto ext : kImportExtensions) filter.extensions.emplace_back(ext);
  return filter;
}

std::string_view path_file_name(std::string_view path) noexcept {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == ".." || name == "/") return {};
  return name;
}

std::optional<std::string_view> path_extension(std::string_view path) noexcept {
  std::string_view name = path_file_name(path);
  std::size_t dot = name.rfind('.');
  // "ride.tar.fit" gives "fit", while ".fit" has its only dot at index 0 and so counts as a name
  // without an extension.
  if (name.empty() || dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<std::string_view> import_extension(std::string_view path) {
  auto ext = path_extension(path);
  if (!ext || !is_valid_utf8(*ext)) return std::nullopt;
  for (auto allowed : kImportExtensions) {
    // Returns the list's own lowercase spelling, so "Ride.FIT" gives "fit" and the view does not
    // depend on `path`.
    if (ascii_equal_folded(*ext, allowed)) return allowed;
  }
  return std::nullopt;
}

bool has_expected_extension(std::string_view path, std::string_view expected) {
  auto ext = path_extension(path);
  return ext && is_valid_utf8(*ext) && ascii_equal_folded(*ext, expected);
}

bool has_fit_signature(std::span<const std::uint8_t> bytes) noexcept {
  // The size test guards the fixed indexes; shorter input answers false.
  return bytes.size() >= 12 && bytes[8] == 0x2E && bytes[9] == 0x46 && bytes[10] == 0x49 &&
         bytes[11] == 0x54;
}

Status<> check_calendar(std::string_view calendar, const FileLimits& limits) {
  constexpr std::string_view begin = "BEGIN:VCALENDAR";
  constexpr std::string_view end = "END:VCALENDAR";
  if (calendar.size() < limits.calendar_min || calendar.size() > limits.calendar_max)
    return HostError::invalid;
  if (!calendar.starts_with(begin)) return HostError::invalid;
  // Trailing white space is ignored for the comparison only, so a text ending in a line break
  // passes and is saved unchanged.
  if (!trim_trailing_unicode_space(calendar).ends_with(end)) return HostError::invalid;
  return ok_status();
}

Status<> check_invitation(std::string_view message, const FileLimits& limits) {
  if (message.size() < limits.invitation_min || message.size() > limits.invitation_max)
    return HostError::invalid;
  return ok_status();
}

Result<std::vector<std::uint8_t>> check_backup_fit(std::string_view body, std::string_view digest,
                                                   const FileLimits& limits) {
  // The cheap length tests run before any decoding. The largest allowed file, 52,428,800 bytes,
  // takes 69,905,068 base64 characters and so fits the body limit of 73,400,320.
  if (body.size() > limits.backup_body_max || digest.size() != limits.backup_digest)
    return HostError::invalid;
  auto bytes = base64_decode_strict(body);
  if (!bytes) return HostError::invalid;
  if (bytes->size() < limits.backup_min || bytes->size() > limits.backup_max ||
      !has_fit_signature(*bytes))
    return HostError::invalid;
  // The text comparison is exact, so a digest written in uppercase hex does not match.
  if (to_hex(sha256(*bytes)) != digest) return HostError::invalid;
  return std::move(*bytes);
}

std::optional<std::string> parse_ride_fit_path(std::string_view path) {
  constexpr std::string_view suffix = ".fit";
  auto parts = split(path, '/');
  // Exactly four parts are required. A leading slash adds an empty first part, making five, and is
  // turned down, as is a doubled slash.
  if (parts.size() != 4 || parts[0] != "partitions" || parts[2] != "rides") return std::nullopt;
  if (!parse_uuid(parts[1])) return std::nullopt;
  std::string_view name = parts[3];
  if (name.size() < suffix.size() || !name.ends_with(suffix)) return std::nullopt;
  if (!parse_uuid(name.substr(0, name.size() - suffix.size()))) return std::nullopt;
  // Copied because `name` only points into the caller's path; the id keeps the spelling it had
  // there.
  return std::string(name);
}

std::string backup_file_name(const Uuid& id) { return id.to_string() + ".fit"; }

}  // namespace velandro

/*
 * Checks the form of store paths and splits them into parent and name, working on the text alone
 * without asking the database. The narrow character set also keeps wildcards out of the pattern
 * used when a directory is removed.
 */
#include "store/store_path.hpp"

namespace velandro {
namespace {

bool is_segment_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool is_valid_segment(std::string_view segment) {
  if (segment.empty() || segment.size() > kMaxStoreSegmentChars) return false;
  // Only these two exact names are refused; ".a" and "a..b" pass.
  if (segment == "." || segment == "..") return false;
  for (char c : segment) {
    if (!is_segment_char(c)) return false;
  }
  return true;
}

}  // namespace

// The empty path is the root and is valid. Leading, trailing and doubled slashes fail because they
// leave an empty segment, as in "/a", "a/" and "a//b".
Status<> validate_store_path(std::string_view path) {
  if (path.empty()) return ok_status();
  if (path.size() > kMaxStorePathBytes) return HostError::invalid;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string_view segment = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!is_valid_segment(segment)) return HostError::invalid;
    if (slash == std::string_view::npos) return ok_status();
    start = slash + 1;
  }
}

// "a/b/c" gives "a/b" and "c"; "a" gives the root "" as its parent. The root itself has no name
// and is refused.
Result<StorePathParts> split_store_path(std::string_view path) {
  if (!validate_store_path(path) || path.empty()) return HostError::invalid;
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return StorePathParts{{}, path};
  return StorePathParts{path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace velandro

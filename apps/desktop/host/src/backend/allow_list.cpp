/*
 * Decides whether a request may go to the backend by looking it up in one fixed table. A row
 * matches only when path, method and query all fit it; the first match allows the call, and a
 * request that matches no row is refused.
 */
#include "backend/allow_list.hpp"

#include <array>

#include "common/uuid.hpp"

namespace velandro {
namespace {

enum class Query { empty, any, password_or_refresh, scope_local };

struct Row {
  std::array<std::string_view, 4> methods;  // unused places stay empty
  std::string_view path;
  Query query;
};

// Every request the page may send.
const std::array<Row, 25> kRows = {{
    {{"POST"}, "/auth/v1/token", Query::password_or_refresh},
    {{"POST"}, "/auth/v1/logout", Query::scope_local},
    {{"POST"}, "/auth/v1/signup", Query::empty},
    {{"POST"}, "/auth/v1/verify", Query::empty},
    {{"POST"}, "/auth/v1/resend", Query::empty},
    {{"POST"}, "/auth/v1/recover", Query::empty},
    {{"GET", "PUT"}, "/auth/v1/user", Query::empty},
    {{"GET", "POST", "DELETE"}, "/rest/v1/rides", Query::any},
    {{"GET", "POST"}, "/rest/v1/ftp_records", Query::any},
    {{"GET", "POST", "PATCH", "DELETE"}, "/rest/v1/rider_workouts", Query::any},
    {{"GET"}, "/rest/v1/ride_consents", Query::any},
    {{"GET"}, "/rest/v1/workout_version_contents", Query::any},
    {{"POST"}, "/functions/v1/coach-session", Query::empty},
    {{"POST"}, "/functions/v1/coach-session/access", Query::empty},
    {{"POST"}, "/functions/v1/coach-session/speak", Query::empty},
    {{"POST"}, "/functions/v1/generate-workout", Query::empty},
    {{"POST"}, "/functions/v1/generate-workout/access", Query::empty},
    {{"POST"}, "/functions/v1/generate-workout/usage", Query::empty},
    {{"POST"}, "/functions/v1/generate-workout/analyze-ride", Query::empty},
    {{"POST"}, "/functions/v1/ride-sync/attest", Query::empty},
    {{"POST"}, "/functions/v1/ride-sync/consent", Query::empty},
    {{"POST"}, "/functions/v1/ride-sync/account-delete", Query::empty},
    {{"DELETE"}, "/storage/v1/object/ride-files", Query::empty},
    // The two object-path rows are matched by prefix below.
    {{"GET", "POST"}, "/storage/v1/object/ride-files/", Query::empty},
    {{"GET"}, "/storage/v1/object/authenticated/ride-files/", Query::empty},
}};

bool query_fits(Query rule, std::string_view query) {
  switch (rule) {
    case Query::empty:
      return query.empty();
    case Query::any:
      return true;
    case Query::password_or_refresh:
      return query == "grant_type=password" || query == "grant_type=refresh_token";
    case Query::scope_local:
      return query == "scope=local";
  }
  // Reached only with a value outside the enumerators, which is refused.
  return false;
}

bool method_fits(const Row& row, std::string_view method) {
  for (auto allowed : row.methods) {
    // Unused places are empty strings, so without the first test an empty method would match every
    // row that lists fewer than four.
    if (!allowed.empty() && allowed == method) return true;
  }
  return false;
}

}  // namespace

bool is_allowed_call(std::string_view method, std::string_view path, std::string_view query) {
  for (const auto& row : kRows) {
    // The trailing slash alone marks a prefix row, and what follows the prefix must then have the
    // form of a ride file path. The ride-files row without the slash stays an exact match, open to
    // DELETE only.
    const bool prefix_row = row.path.ends_with('/');
    const bool path_fits = prefix_row ? path.starts_with(row.path) &&
                                            check_ride_object_path(path.substr(row.path.size()))
                                      : path == row.path;
    if (path_fits && method_fits(row, method) && query_fits(row.query, query)) return true;
  }
  return false;
}

// Expects the text after the row's prefix. The first slash splits it: A/B.fit gives A and B, and
// both must parse as a UUID. Without a slash it fails at once, and the ending compares exactly, so
// .FIT fails too.
bool check_ride_object_path(std::string_view text) {
  auto slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  if (!parse_uuid(text.substr(0, slash))) return false;
  auto rest = text.substr(slash + 1);
  if (rest.size() < 4 || !rest.ends_with(".fit")) return false;
  return parse_uuid(rest.substr(0, rest.size() - 4)).has_value();
}

}  // namespace velandro

#pragma once

#include <string_view>

namespace velandro {

// Whether the page may send this method, path and query to the backend at all. Methods and
// paths compare exactly; most paths take an empty query, the token and logout paths one exact
// query, and the REST tables any query that passed the gate's limits.
bool is_allowed_call(std::string_view method, std::string_view path, std::string_view query);

// A ride file's object path: a UUID, "/", a UUID and ".fit" (lower case).
bool check_ride_object_path(std::string_view text);

}  // namespace velandro

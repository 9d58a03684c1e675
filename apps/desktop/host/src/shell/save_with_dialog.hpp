#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command/call_reply.hpp"
#include "command/host_app.hpp"

namespace velandro {

// Creates or replaces a file with every byte, or leaves it as it was: the bytes go to a new
// file beside it, reach the disk, and only then take its name. A link is followed, so the file
// it points at is the one replaced; an existing path that is not a regular file is left alone.
// False on any failure.
bool write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Asks the rider where to save through the native save dialog (suggested name, one filter with
// the one extension), then writes the bytes there on the blocking pool. Answers null, or
// "cancelled" (dismissed), "invalid" (the chosen name lost the extension) or "storage" (no
// dialog could be shown, or the write failed); nothing is written unless the name passed.
void save_with_dialog(HostApp& app, CallReply reply, std::string suggested_name,
                      std::string extension, std::vector<std::uint8_t> bytes);

}  // namespace velandro

/*
 * Lets the user import a training file and save calendars, ride files, backup files and
 * invitations. Each save command validates its input completely, then gives the reply, a suggested
 * name, an extension and the bytes to save_with_dialog, which answers from there on. The import
 * opens its dialog on the main thread, then moves the file read to the blocking pool, with one
 * shared reply travelling along.
 */
#include "shell/file_commands.hpp"

#include <memory>

#include "common/main_thread.hpp"
#include "common/runtime.hpp"
#include "platform/dialogs.hpp"
#include "shell/file_rules.hpp"
#include "shell/handed_reply.hpp"
#include "shell/import_file.hpp"
#include "shell/save_with_dialog.hpp"

namespace velandro {
namespace {

std::vector<std::uint8_t> utf8_bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

void import_training_command(CommandCall call) {
  HostApp* app = call.app;
  if (app->main_thread == nullptr || app->dialogs == nullptr)
    return call.reply.reject(HostError::storage);
  // A read job that never completes (dropped, or thrown out of) answers "storage".
  auto reply = std::make_shared<HandedReply>(std::move(call.reply), HostError::storage);
  bool handed = app->main_thread->post([app, reply] {
    app->dialogs->open_one(import_filter(),
                           [app, reply](std::optional<std::filesystem::path> chosen) {
                             // Dismissing the open dialog is a normal answer of null, whereas a
                             // dismissed save dialog is rejected as cancelled.
                             if (!chosen) return (*reply)->resolve(nullptr);
                             // Owns copies of the path and the reply share, since it may run after
                             // this callback has returned.
                             auto read = [reply, path = chosen->string()] {
                               // Whatever the read throws becomes a storage answer here and does
                               // not escape into the thread that runs the job.
                               try {
                                 (*reply)->settle(read_import_file(path));
                               } catch (...) {
                                 (*reply)->reject(HostError::storage);
                               }
                             };
                             // With no runtime there is no pool to use, so the file is read at
                             // once on the thread that delivered the choice.
                             if (app->runtime == nullptr) return read();
                             app->runtime->spawn_blocking(read);
                           });
  });
  if (!handed) reply->answer_fallback();
}

void save_calendar_command(CommandCall call) {
  auto calendar = call.read().string("calendar");
  if (!calendar) return call.reply.refuse(calendar.error().message);
  if (auto checked = check_calendar(*calendar); !checked) return call.reply.reject(checked.error());
  save_with_dialog(*call.app, std::move(call.reply), std::string(kCalendarFileName), "ics",
                   utf8_bytes(*calendar));
}

void save_fit_command(CommandCall call) {
  auto path = call.read().string("path");
  if (!path) return call.reply.refuse(path.error().message);
  // The path must have the exact ride shape before it reaches store_bytes, so this command cannot
  // be used to read other entries of the store.
  auto name = parse_ride_fit_path(*path);
  if (!name) return call.reply.reject(HostError::invalid);
  if (!call.app->store_bytes) return call.reply.reject(HostError::storage);
  auto bytes = call.app->store_bytes(*path);
  if (!bytes) return call.reply.reject(HostError::storage);
  // Stored bytes are checked as well: at least 12 are needed, because the signature occupies bytes
  // 8 to 11.
  if (bytes->size() < FileLimits{}.fit_min || !has_fit_signature(*bytes))
    return call.reply.reject(HostError::invalid);
  save_with_dialog(*call.app, std::move(call.reply), std::move(*name), "fit", std::move(*bytes));
}

void save_backup_fit_command(CommandCall call) {
  Args args = call.read();
  auto id_text = args.string("id");
  if (!id_text) return call.reply.refuse(id_text.error().message);
  // Arguments are handled in the order id, digest, body, so a malformed id is reported even when
  // the digest is missing too.
  auto id = parse_uuid(*id_text);
  if (!id) return call.reply.refuse(args.invalid("id", "invalid UUID").message);
  auto digest = args.string("digest");
  if (!digest) return call.reply.refuse(digest.error().message);
  auto body = args.string("body");
  if (!body) return call.reply.refuse(body.error().message);
  // From here on the decoded bytes are used, and only after their size, signature and digest have
  // matched.
  auto bytes = check_backup_fit(*body, *digest);
  if (!bytes) return call.reply.reject(bytes.error());
  save_with_dialog(*call.app, std::move(call.reply), backup_file_name(*id), "fit",
                   std::move(*bytes));
}

void share_invitation_command(CommandCall call) {
  auto message = call.read().string("message");
  if (!message) return call.reply.refuse(message.error().message);
  if (auto checked = check_invitation(*message); !checked)
    return call.reply.reject(checked.error());
  save_with_dialog(*call.app, std::move(call.reply), std::string(kInvitationFileName), "txt",
                   utf8_bytes(*message));
}

}  // namespace velandro

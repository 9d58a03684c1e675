/*
 * Answers page requests that need the desktop: a confirmation box, a web link, a settings page and
 * the keep-awake request. An argument that cannot be read is refused with its message; a broken
 * rule or a failed action is rejected with an error kind. Links and settings are opened on the
 * calling thread, while the box and keep-awake jobs are posted to the main thread and carry the
 * reply in a shared HandedReply.
 */
#include "shell/desktop_commands.hpp"

#include <memory>

#include "common/main_thread.hpp"
#include "platform/dialogs.hpp"
#include "platform/opener.hpp"
#include "shell/desktop_service_rules.hpp"
#include "shell/handed_reply.hpp"
#include "shell/keep_awake_hold.hpp"

namespace velandro {

void confirm_action_command(CommandCall call) {
  Args args = call.read();
  auto title = args.string("title");
  if (!title) return call.reply.refuse(title.error().message);
  auto message = args.string("message");
  if (!message) return call.reply.refuse(message.error().message);
  auto accept = args.string("accept");
  if (!accept) return call.reply.refuse(accept.error().message);
  auto cancel = args.optional_string("cancel");
  if (!cancel) return call.reply.refuse(cancel.error().message);

  MessageBoxSpec box{std::move(*title), std::move(*message), std::move(*accept),
                     std::move(*cancel)};
  // Checked before the reply is moved away, so a box with overlong or equal labels never reaches
  // the main thread.
  if (auto checked = check_message_box(box); !checked) return call.reply.reject(checked.error());

  HostApp* app = call.app;
  // A closed box is the dialogs' answer (false); a box that was never shown, because the
  // main thread refused or dropped the job, is "busy" like any failed hand-over.
  auto reply = std::make_shared<HandedReply>(std::move(call.reply), HostError::busy);
  // A bare return still answers: `reply` is the only holder here, so its destructor rejects with
  // busy.
  if (app->main_thread == nullptr || app->dialogs == nullptr) return;
  auto handed = app->main_thread->post([app, reply, box = std::move(box)]() mutable {
    // The callback takes its own share of the reply, which can then outlive this job while the box
    // is open.
    app->dialogs->confirm(std::move(box), [reply](bool accepted) { (*reply)->resolve(accepted); });
  });
  if (!handed) reply->answer_fallback();
}

void open_link_command(CommandCall call) {
  auto url = call.read().string("url");
  if (!url) return call.reply.refuse(url.error().message);
  // Only an exact entry of the fixed list goes on to the opener.
  if (!is_allowed_link(*url)) return call.reply.reject(HostError::invalid);
  Opener* opener = call.app->opener;
  if (opener == nullptr || !opener->open_url(*url)) return call.reply.reject(HostError::storage);
  call.reply.resolve(nullptr);
}

void privacy_settings_command(CommandCall call) {
  auto device = call.read().word<PrivacyDevice>("device", kPrivacyDeviceWords);
  if (!device) return call.reply.refuse(device.error().message);
  Opener* opener = call.app->opener;
  if (opener == nullptr || !opener->open_settings(settings_page_for(*device)))
    return call.reply.reject(HostError::storage);
  call.reply.resolve(nullptr);
}

void keep_awake_command(CommandCall call) {
  auto active = call.read().boolean("active");
  if (!active) return call.reply.refuse(active.error().message);
  HostApp* app = call.app;
  // A job the main thread never ran answers "busy", like a refused hand-over.
  auto reply = std::make_shared<HandedReply>(std::move(call.reply), HostError::busy);
  if (app->main_thread == nullptr || app->keep_awake == nullptr) return;
  bool handed = app->main_thread->post([app, reply, on = *active] {
    // The hold is touched inside the posted job because it may be used on the main thread only.
    if (app->keep_awake->set_keep_awake(on)) {
      (*reply)->resolve(nullptr);
    } else {
      (*reply)->reject(HostError::busy);
    }
  });
  if (!handed) reply->answer_fallback();
}

}  // namespace velandro

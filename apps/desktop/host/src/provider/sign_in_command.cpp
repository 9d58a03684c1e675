/*
 * Connects a page's call to one SignInRun. Arguments are checked first, then a run is created,
 * registered as pending under the call's id, and started. The run's single outcome removes the
 * registration, asks for the window's focus and settles the reply. Cancelling goes through the
 * registry entry, which reaches the run by a weak pointer.
 */
#include "provider/sign_in_command.hpp"

#include <array>

#include "backend/backend.hpp"
#include "common/main_thread.hpp"
#include "common/runtime.hpp"
#include "common/uuid.hpp"
#include "platform/windows.hpp"
#include "provider/sign_in_run.hpp"

namespace velandro {
namespace {

constexpr std::array<std::pair<std::string_view, Provider>, 2> kProviders = {{
    {"apple", Provider::apple},
    {"google", Provider::google},
}};

// Posted because the outcome arrives on the run's strand, not on the main thread. The window is
// looked up inside the task, so one that is gone by then is skipped, and a missing service means
// no focus request.
void focus_main_window(HostApp* app) {
  if (app == nullptr || app->main_thread == nullptr || app->windows == nullptr) return;
  Windows* windows = app->windows;
  (void)app->main_thread->post([windows] {
    if (auto window = windows->find("main")) (void)window->focus();
  });
}

// Any kind other than "cancelled" yields the unavailable answer.
const nlohmann::json& kind_only(std::string_view kind) {
  static const nlohmann::json cancelled = {{"kind", "cancelled"}};
  static const nlohmann::json unavailable = {{"kind", "unavailable"}};
  return kind == "cancelled" ? cancelled : unavailable;
}

}  // namespace

void provider_sign_in_command(CommandCall call) {
  Args args = call.read();
  auto id_text = args.string("id");
  if (!id_text) return call.reply.refuse(id_text.error().message);
  auto provider = args.word<Provider>("provider", kProviders);
  if (!provider) return call.reply.refuse(provider.error().message);
  HostApp* app = call.app;
  // The reply moves into shared ownership because the answer lambda is copied into the run's
  // callback and also used here. From this point on, outcomes go through answer, not call.reply.
  auto reply = std::make_shared<CallReply>(std::move(call.reply));
  auto answer = [app, reply](Result<nlohmann::json> outcome) {
    focus_main_window(app);
    reply->settle(std::move(outcome));
  };

  auto id = parse_uuid(*id_text);
  if (!id) return answer(HostError::invalid);
  if (app == nullptr || app->backend == nullptr || app->vault == nullptr ||
      app->opener == nullptr || app->runtime == nullptr)
    return answer(HostError::network);
  Backend& backend = *app->backend;

  struct Registration {
    std::uint64_t ticket = 0;
  };
  // The callback is built before the registry has issued a ticket, so it reads the ticket through
  // this shared holder.
  auto registration = std::make_shared<Registration>();
  // The callback and the run's ports refer to the backend, so it has to outlive the run.
  auto run =
      SignInRun::create({backend, *app->vault, *app->opener, *provider, app->runtime->executor(),
                         app->sign_in_timings ? *app->sign_in_timings : SignInTimings{}},
                        [&backend, id = *id, registration, answer](SignInOutcome outcome) {
                          backend.pending().remove(id, registration->ticket);
                          switch (outcome.kind) {
                            case SignInOutcome::Kind::session:
                              return answer(std::move(outcome.session));
                            case SignInOutcome::Kind::cancelled:
                              return answer(kind_only("cancelled"));
                            case SignInOutcome::Kind::unbound:
                              return answer(kind_only("unavailable"));
                            case SignInOutcome::Kind::failed:
                              return answer(outcome.error);
                          }
                        });
  // The registry entry does not keep the run alive; once the run is gone, a cancel does nothing.
  std::weak_ptr<SignInRun> weak = run;
  auto ticket = backend.pending().insert(*id, [weak] {
    if (auto running = weak.lock()) running->cancel();
  });
  // The run has not started, so its callback will not fire and the reply has to be settled here.
  // Leaving drops the last owner of the run.
  if (!ticket) return answer(kind_only("unavailable"));
  registration->ticket = *ticket;
  run->start();
}

}  // namespace velandro

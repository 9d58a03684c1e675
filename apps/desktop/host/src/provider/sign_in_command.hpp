#pragma once

#include "command/command.hpp"

namespace velandro {

// provider_sign_in {id, provider} (task): a browser sign-in, cancellable with cancel_call under
// the same id. Answers {"kind":"session", access_token, refresh_token} with handles,
// {"kind":"cancelled"} (cancel, the overall deadline, the provider's refusal) or
// {"kind":"unavailable"} (the registry refused the id, or another sign-in holds the port);
// fails "invalid" for a bad id and with the run's kind otherwise. Whatever the outcome, the
// window "main" is asked to take the keyboard focus, so the app comes back to the front.
void provider_sign_in_command(CommandCall call);

}  // namespace velandro

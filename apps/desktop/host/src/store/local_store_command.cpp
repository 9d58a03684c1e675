/*
 * Checks and parses the request argument, runs it against the store and settles the reply with the
 * result.
 */
#include "store/local_store_command.hpp"

#include "store/execute_store_request.hpp"

namespace velandro {

void local_store_command(CommandCall call) {
  Args args = call.read();
  auto checked = args.strict_object("request");
  if (!checked) return call.reply.refuse(checked.error().message);
  auto request = parse_store_request(std::move(call.args["request"]));
  if (!request) return call.reply.refuse(args.invalid("request", request.error().reason).message);
  // Tested after parsing, so a malformed request gets its argument error even when the application
  // has no store.
  if (call.app == nullptr || call.app->store == nullptr || call.app->volume_info == nullptr)
    return call.reply.reject(HostError::storage);
  call.reply.settle(execute_store_request(*call.app->store, *request, *call.app->volume_info));
}

}  // namespace velandro

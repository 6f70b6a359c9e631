/*
 * Connects the page's key commands to the credential store. A call goes from the command name to a
 * helper that starts the store operation and returns, and the outcome reaches the page later
 * through the shared reply.
 */
#include "shell/commands.h"

#include <string>
#include <utility>

#include "runtime/bridge.h"
#include "shell/credential.h"

namespace vorntext::shell {

namespace {

void save_secure_key(const runtime::Invocation& invocation, const runtime::ReplyPtr& reply) {
    auto key = runtime::string_arg(invocation, "key");
    if (!key) return reply->reject(key.error());
    // The callback keeps its own copy of the reply, since this function may return before the
    // store answers. A key that fails the checks is rejected before write_credential returns.
    write_credential(std::move(key).value(), [reply](const runtime::Status& saved) {
        if (saved) {
            reply->resolve(nullptr);
        } else {
            reply->reject(saved.error());
        }
    });
}

void get_secure_key(const runtime::ReplyPtr& reply) {
    read_credential([reply](runtime::Result<std::string> key) {
        if (key) {
            reply->resolve(std::move(key).value());
        } else {
            reply->reject(key.error());
        }
    });
}

}  // namespace

bool run_shell_command(const runtime::Invocation& invocation, const runtime::ReplyPtr& reply) {
    // True means taken, not succeeded: a save without a usable "key" is rejected through the reply
    // and still gives true.
    if (invocation.command == "save_secure_key") {
        save_secure_key(invocation, reply);
        return true;
    }
    if (invocation.command == "get_secure_key") {
        get_secure_key(reply);
        return true;
    }
    return false;
}

bool dispatch_shell_command(
    runtime::App& /*app*/, const runtime::Invocation& invocation,
    runtime::ReplyPtr reply) {  // NOLINT(performance-unnecessary-value-param): the table's signature
    return run_shell_command(invocation, reply);
}

}  // namespace vorntext::shell

#include "shell/commands.h"

namespace vorntext::shell {

// The host's commands arrive with the command bridge; until then nothing is handled here.
bool dispatch_shell_command(
    runtime::App& /*app*/, const runtime::Invocation& /*invocation*/,
    runtime::ReplyPtr /*reply*/) {  // NOLINT(performance-unnecessary-value-param): the table's signature
    return false;
}

}  // namespace vorntext::shell

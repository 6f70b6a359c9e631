#pragma once
// The host's own command table.

#include "runtime/app.h"
#include "runtime/plugin.h"

namespace vorntext::shell {

// True when the invocation was one of the host's own commands (and has been answered).
bool dispatch_shell_command(runtime::App& app, const runtime::Invocation& invocation,
                            runtime::ReplyPtr reply);

}  // namespace vorntext::shell

#pragma once
// The host's own command table: the two commands that keep the API key. Every other name is left
// unhandled, and the bridge answers it with its "not found" text.

#include "runtime/plugin.h"

namespace vorntext::shell {

// Matches the command name exactly (case-sensitive); true when the call was taken (its answer may
// come later from the main loop).
bool dispatch_shell_command(runtime::App& app, const runtime::Invocation& invocation,
                            runtime::ReplyPtr reply);

// The same table without the application, which these commands do not use.
bool run_shell_command(const runtime::Invocation& invocation, const runtime::ReplyPtr& reply);

}  // namespace vorntext::shell

#pragma once

namespace vorntext::shell {
// Builds the application and runs the event loop; returns the process exit code.
int start_shell();
}  // namespace vorntext::shell

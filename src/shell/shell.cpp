#include "shell/shell.h"

namespace vorntext::shell {
int start_shell() { return 0; }
}  // namespace vorntext::shell

#include "shell/tray.h"

namespace vorntext::shell {

// The tray arrives with its own change; until then the setup hook has nothing to build.
runtime::Status setup_tray(runtime::App& /*app*/) { return runtime::ok_status(); }

}  // namespace vorntext::shell

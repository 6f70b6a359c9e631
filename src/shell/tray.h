#pragma once
// The tray icon and its menu, built by the setup hook on the ready event.

#include "runtime/app.h"
#include "runtime/result.h"

namespace vorntext::shell {

runtime::Status setup_tray(runtime::App& app);

}  // namespace vorntext::shell

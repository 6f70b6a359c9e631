#pragma once
// The opener ("opener"): open_url, for URLs that the opener's scope admits (its global scope
// allows mailto:, tel:, http:// and https://), handed to the default handler like the shell's
// links. Its page script sends web, mail and telephone links that open in a new window, or are
// clicked with Ctrl or Shift held, to open_url.

#include <string>

#include "runtime/plugin.h"

namespace vorntext::runtime {

[[nodiscard]] Plugin make_opener_plugin();

[[nodiscard]] std::string opener_page_script();

}  // namespace vorntext::runtime

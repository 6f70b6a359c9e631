#pragma once
// Which site a page address belongs to, as the bridge judges a call's sender. Kept apart from the
// rest of the bridge, which is plain C++ and also built for Windows.

#include <string>
#include <string_view>

namespace vorntext::runtime {

// The origin ("scheme://host[:port]") of a page address, or "" when it has none (about:blank,
// data:, unparsable text). Pure text work so that tests need no web view.
std::string origin_of(std::string_view uri);

}  // namespace vorntext::runtime

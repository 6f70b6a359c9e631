#pragma once
// The web context, and when its web process gives memory back.
//
// Each new text the page lays out (a summon puts 10 KB into the input and its transform into the
// output) leaves the web process holding some 25-35 KB more of its own pages, which the engine on
// its own hands back only in part. Its memory-pressure handler frees everything it can when it
// finds the process over its strict threshold: caches, the page's garbage, free pages, and also
// every piece of the page's compiled code, so that the next summon parses, compiles and lays out
// afresh (a summon after a minute hidden took 300 ms instead of 200 when this happened on every
// poll). So the threshold stands well above what the page holds at rest (about 50 MB of its own
// pages): the process gives back only what hundreds of summons left, at the handler's next poll,
// and never counts as too large to live.

#include <webkit2/webkit2.h>

#include "runtime/gobject.h"

namespace vorntext::runtime {

// A web context storing through `data_manager`, with the memory release above.
[[nodiscard]] GObjectPtr<WebKitWebContext> new_web_context(WebKitWebsiteDataManager* data_manager);

}  // namespace vorntext::runtime

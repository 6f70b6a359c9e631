#pragma once
// The web context, and when its web process gives memory back.
//
// Each new text the page lays out (a summon puts 10 KB into the input and its transform into the
// output) leaves the web engine's allocator holding pages that no live object uses any more. The
// engine's memory-pressure handler, polled every 30 seconds, releases memory when it finds the
// process over a threshold: over the conservative one it collects the page's garbage and returns
// free pages to the system; over the strict one it also throws away the compiled script, the
// decoded fonts and the caches, which the next summon then rebuilds while the person waits (a
// summon after a minute hidden took half as long again). The context made here puts the
// conservative threshold below what the web process holds at rest (45-55 MB of its own pages), so
// every poll gives back what the last summons left, and the strict one far above anything the page
// reaches. The process is never killed for its size.

#include <webkit2/webkit2.h>

#include "runtime/gobject.h"

namespace vorntext::runtime {

// A web context storing through `data_manager`, with the memory release above.
[[nodiscard]] GObjectPtr<WebKitWebContext> new_web_context(WebKitWebsiteDataManager* data_manager);

}  // namespace vorntext::runtime

#pragma once
// The web context, and how its web process gives memory back.
//
// Each new text the page lays out (a summon puts 10 KB into the input and its transform into the
// output) leaves the web engine's allocator holding pages that no live object uses any more: some
// 35 KB a summon, which the engine on its own hands back only in saw-teeth of about 20 MB. The
// engine's memory-pressure handler frees its caches, collects the page's garbage and returns free
// pages to the system when it finds the process over its strict threshold. The context made here
// sets that threshold below what the page holds at rest (20-30 MB of its own pages), so that every
// poll of the handler, at its own default pace of 30 seconds, gives back what the last summons
// left. The process is never killed for its size.

#include <webkit2/webkit2.h>

#include "runtime/gobject.h"

namespace vorntext::runtime {

// A web context storing through `data_manager`, with the memory release above.
[[nodiscard]] GObjectPtr<WebKitWebContext> new_web_context(WebKitWebsiteDataManager* data_manager);

}  // namespace vorntext::runtime

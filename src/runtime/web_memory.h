#pragma once
// The web context, and when its web process gives memory back.
//
// Each new text the page lays out (a summon puts 10 KB into the input and its transform into the
// output) leaves the web engine's allocator holding pages that no live object uses any more. The
// engine's memory-pressure handler, polled every 30 seconds, gives them back when it finds the
// process over a threshold; over the strict one it also throws away the compiled script, caches
// and decoded fonts, which the next summon then rebuilds while the person waits (a summon after a
// minute hidden took half as long again). The context made here sets only a ceiling: while the
// page holds what it holds at rest (20-30 MB of its own pages) nothing is released, so a summon
// after idle finds everything as it was left; once texts have grown the process past the
// conservative threshold, the next poll collects garbage and returns the free pages, keeping the
// compiled script. The strict threshold sits far above anything the page reaches. The process is
// never killed for its size.

#include <webkit2/webkit2.h>

#include "runtime/gobject.h"

namespace vorntext::runtime {

// A web context storing through `data_manager`, with the memory ceiling above.
[[nodiscard]] GObjectPtr<WebKitWebContext> new_web_context(WebKitWebsiteDataManager* data_manager);

}  // namespace vorntext::runtime

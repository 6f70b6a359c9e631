#pragma once
// Files dragged onto the window from another program. Over XDND such a drag carries a
// text/uri-list, and the web engine makes no File objects of it: the page sees a link being
// dropped, and its drop handler finds no file. The web view therefore takes a drop whose list names
// a local file itself and hands the page, at the same point, a drop event holding that file as a
// File, read here. Drags of anything else (text, links) stay the engine's own.

#include <webkit2/webkit2.h>

#include <cstddef>

namespace vorntext::runtime {

// The page refuses texts over 512 KB; one byte more than that tells it a file is over the limit
// without reading a large file whole.
inline constexpr std::size_t DROPPED_FILE_READ_CAP = 524288 + 1;

// From now on, drops of local files on `view` reach its page as drop events with File objects.
void deliver_file_drops(WebKitWebView* view);

}  // namespace vorntext::runtime

#pragma once
// Files dragged onto the window from another program. Over XDND such a drag carries a
// text/uri-list, and the web engine makes no File objects of it: the page sees a link being
// dropped, and its drop handler finds no file. The web view therefore takes a drop whose list names
// a local file itself and hands the page, at the same point, a drop event holding that file as a
// File, read here. Drags of anything else (text, links) stay the engine's own.
//
// The file is opened and read on a thread of its own: a file on a network or FUSE file system may
// take any time to open or read, and the window must go on answering meanwhile. A file that has not
// arrived within the time limit is reported to the page as not answering; its thread, stuck in the
// kernel, ends whenever the file system answers, and what it read then is dropped.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace vorntext::runtime {

// The page takes texts up to 512 KB of UTF-8. A UTF-16 file of such a text, with its byte-order
// mark, may be twice that plus two bytes; a larger file is refused without being read.
inline constexpr std::size_t DROPPED_FILE_MAX_BYTES = (2 * 524288) + 2;

// How long a dropped file may take to open and read before the drop is given up.
inline constexpr unsigned DROPPED_FILE_TIME_LIMIT_MS = 10000;

// Why a dropped file's bytes did not reach the page. The page words the message; these are the
// reasons it receives, by name.
enum class DropFailure {
    unreadable,  // missing, not permitted, or the read failed
    not_a_file,  // a folder, a device, a FIFO, a socket, or one of the kernel's /proc entries
    too_large,   // larger than DROPPED_FILE_MAX_BYTES
    no_answer,   // the file system did not answer within the time limit
};

[[nodiscard]] std::string_view drop_failure_name(DropFailure failure);

// The whole content of the regular file at `path` (links followed), read once, or why not. Blocks
// for as long as the file system takes: never call it on the main thread.
[[nodiscard]] std::variant<std::string, DropFailure> read_dropped_file(const std::string& path);

// The name the page shows for the file at `path`: its last component, with bytes that are not
// UTF-8 replaced, so that a name in another encoding still reads as a name.
[[nodiscard]] std::string dropped_file_display_name(const std::string& path);

// From now on, drops of local files on `view` reach its page as drop events with File objects.
void deliver_file_drops(WebKitWebView* view);

}  // namespace vorntext::runtime

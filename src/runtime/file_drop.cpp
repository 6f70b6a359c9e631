#include "runtime/file_drop.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/file_paths.h"
#include "runtime/gobject.h"

namespace vorntext::runtime {
namespace {

// Builds the drop and hands it over where the user let go, on whatever element is there, so that
// the page's own handlers (the main view's, or the guard of a view that takes no drops) decide. A
// file that could not be read arrives as a drop without a file, naming it and the reason under a
// type of its own. The arguments' names are no globals of the page, which a missing argument would
// otherwise fall back to.
constexpr const char* kDropBody = R"JS(
const data = new DataTransfer();
if (dropFailure === "") {
  const bytes = Uint8Array.from(atob(dropContent), (c) => c.charCodeAt(0));
  data.items.add(new File([bytes], dropName));
} else {
  data.setData("application/x-vorntext-unreadable-file",
               JSON.stringify({ name: dropName, reason: dropFailure }));
}
const target = document.elementFromPoint(dropX, dropY) ?? document.body;
target.dispatchEvent(new DragEvent("drop", {
  bubbles: true, cancelable: true, composed: true, clientX: dropX, clientY: dropY, dataTransfer: data,
}));
)JS";

constexpr const char* kStateKey = "vorntext-drag-files";

// The local files a drag offers, remembered for the drag that offered them, and the number of the
// latest drop: a drop still being read when a newer one arrives is not handed to the page.
struct DragFiles {
    GdkDragContext* drag = nullptr;  // compared only, never used: a later drag may reuse the address
    std::vector<std::string> paths;
    std::uint64_t latest_drop = 0;
};

// One drop between the moment it was let go and the moment its file, or its failure, is handed
// over. Owned by the reading thread's answer; the time limit's timer only borrows it, and is
// removed before the answer frees it.
struct PendingDrop {
    PendingDrop() { g_weak_ref_init(&view, nullptr); }
    PendingDrop(const PendingDrop&) = delete;
    PendingDrop& operator=(const PendingDrop&) = delete;
    PendingDrop(PendingDrop&&) = delete;
    PendingDrop& operator=(PendingDrop&&) = delete;
    ~PendingDrop() { g_weak_ref_clear(&view); }

    GWeakRef view{};  // the view may go while the file is read
    GObjectPtr<GdkDragContext> drag;
    guint time = 0;
    int x = 0;
    int y = 0;
    std::string path;
    std::uint64_t number = 0;
    guint timer = 0;
    bool settled = false;
};

// What the reading thread hands back to the main thread.
struct ReadAnswer {
    std::unique_ptr<PendingDrop> drop;
    std::variant<std::string, DropFailure> outcome;
};

void on_data_received(GtkWidget* /*view*/, GdkDragContext* drag, gint /*x*/, gint /*y*/,
                      GtkSelectionData* data, guint /*info*/, guint /*time*/, gpointer state) {
    auto& files = *static_cast<DragFiles*>(state);
    if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return;
    files.drag = drag;
    files.paths.clear();
    const GStrvPtr uris(gtk_selection_data_get_uris(data));
    for (char** uri = uris.get(); uri != nullptr && *uri != nullptr; ++uri) {
        std::string path = take_string(g_filename_from_uri(*uri, nullptr, nullptr));
        if (!path.empty()) files.paths.push_back(std::move(path));
    }
}

void hand_to_page(WebKitWebView* view, const PendingDrop& drop,
                  const std::variant<std::string, DropFailure>& outcome) {
    std::string content;
    std::string failure;
    if (const auto* bytes = std::get_if<std::string>(&outcome)) {
        const auto* data = reinterpret_cast<const guchar*>(bytes->data());  // NOLINT: the file's bytes
        content = take_string(g_base64_encode(data, bytes->size()));
    } else {
        failure = drop_failure_name(std::get<DropFailure>(outcome));
    }
    const std::string name = dropped_file_display_name(drop.path);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "dropContent", g_variant_new_string(content.c_str()));
    g_variant_dict_insert_value(&arguments, "dropFailure", g_variant_new_string(failure.c_str()));
    g_variant_dict_insert_value(&arguments, "dropName", g_variant_new_string(name.c_str()));
    g_variant_dict_insert_value(&arguments, "dropX", g_variant_new_double(drop.x));
    g_variant_dict_insert_value(&arguments, "dropY", g_variant_new_double(drop.y));
    webkit_web_view_call_async_javascript_function(view, kDropBody, -1, g_variant_dict_end(&arguments),
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Ends the drop once, with the file or its failure: the drag source learns whether the file was
// taken, and the page gets it unless the view has gone or a newer drop came meanwhile. The window
// takes a copy of the text, never the file: a drop offered as a move is answered as not taken, so
// that the source keeps its file, also when the page then refuses the text.
void settle(PendingDrop& drop, const std::variant<std::string, DropFailure>& outcome) {
    drop.settled = true;
    const bool moved = (gdk_drag_context_get_selected_action(drop.drag.get()) & GDK_ACTION_MOVE) != 0;
    const bool taken = std::holds_alternative<std::string>(outcome) && !moved;
    gtk_drag_finish(drop.drag.get(), taken ? TRUE : FALSE, FALSE, drop.time);
    const GObjectPtr<GObject> view =
        GObjectPtr<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&drop.view)));
    if (!view) return;
    const auto* files = static_cast<const DragFiles*>(g_object_get_data(view.get(), kStateKey));
    if (files == nullptr || files->latest_drop != drop.number) return;
    hand_to_page(WEBKIT_WEB_VIEW(view.get()), drop, outcome);
}

gboolean on_time_limit(gpointer borrowed) {
    auto& drop = *static_cast<PendingDrop*>(borrowed);
    drop.timer = 0;
    settle(drop, DropFailure::no_answer);
    return G_SOURCE_REMOVE;
}

gboolean on_read_answer(gpointer owned) {
    const std::unique_ptr<ReadAnswer> answer(static_cast<ReadAnswer*>(owned));
    PendingDrop& drop = *answer->drop;
    if (drop.timer != 0) g_source_remove(std::exchange(drop.timer, 0));
    if (!drop.settled) settle(drop, answer->outcome);
    return G_SOURCE_REMOVE;
}

gpointer read_on_thread(gpointer owned) {
    auto answer = std::make_unique<ReadAnswer>();
    answer->drop.reset(static_cast<PendingDrop*>(owned));
    // Only the path is read here; everything else of the drop belongs to the main thread.
    answer->outcome = read_dropped_file(answer->drop->path);
    g_idle_add_full(G_PRIORITY_DEFAULT, on_read_answer, answer.release(), nullptr);
    return nullptr;
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* drag, gint x, gint y, guint time, gpointer state) {
    auto& files = *static_cast<DragFiles*>(state);
    if (files.drag != drag || files.paths.empty()) return FALSE;  // the engine's own drop
    auto drop = std::make_unique<PendingDrop>();
    g_weak_ref_set(&drop->view, view);
    drop->drag = GObjectPtr<GdkDragContext>::ref(drag);
    drop->time = time;
    drop->x = x;
    drop->y = y;
    drop->path = files.paths.front();
    drop->number = ++files.latest_drop;
    files.drag = nullptr;
    files.paths.clear();
    // The engine, which saw the drag come and now sees it leave without a drop, tells the page
    // that it left; the page gets the drop with the file once it is read.
    PendingDrop* borrowed = drop.get();
    GErrorPtr error;
    GThread* thread = g_thread_try_new("vorntext-drop", read_on_thread, drop.get(), error.out());
    if (thread == nullptr) {
        settle(*drop, DropFailure::unreadable);
        return TRUE;
    }
    static_cast<void>(drop.release());  // the thread's answer owns it now
    g_thread_unref(thread);
    borrowed->timer = g_timeout_add(DROPPED_FILE_TIME_LIMIT_MS, on_time_limit, borrowed);
    return TRUE;
}

}  // namespace

std::string_view drop_failure_name(DropFailure failure) {
    switch (failure) {
        case DropFailure::unreadable:
            return "unreadable";
        case DropFailure::not_a_file:
            return "not-a-file";
        case DropFailure::too_large:
            return "too-large";
        case DropFailure::no_answer:
            return "no-answer";
    }
    return "unreadable";
}

std::variant<std::string, DropFailure> read_dropped_file(const std::string& path) {
    // Non-blocking, so that a FIFO is not waited on before it is found to be none of ours.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) return DropFailure::unreadable;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return DropFailure::unreadable;
    if (!S_ISREG(status.st_mode)) return DropFailure::not_a_file;
    // The kernel's own entries look like empty regular files and hold the process's secrets.
    struct statfs system {};
    if (::fstatfs(file.get(), &system) != 0 || system.f_type == PROC_SUPER_MAGIC)
        return DropFailure::not_a_file;
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > DROPPED_FILE_MAX_BYTES) {
        return DropFailure::too_large;
    }
    // Read up to the size the file has now, and no further: asking a slow file system once more
    // only to hear that the end was reached would double the wait.
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return DropFailure::unreadable;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

std::string dropped_file_display_name(const std::string& path) {
    return take_string(g_filename_display_basename(path.c_str()));
}

void deliver_file_drops(WebKitWebView* view) {
    auto files = std::make_unique<DragFiles>();
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), files.get());
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), files.get());
    g_object_set_data_full(G_OBJECT(view), kStateKey, files.release(), [](gpointer held) {
        const std::unique_ptr<DragFiles> owned(static_cast<DragFiles*>(held));
    });
}

}  // namespace vorntext::runtime

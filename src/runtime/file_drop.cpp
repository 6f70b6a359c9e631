#include "runtime/file_drop.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/file_paths.h"
#include "runtime/gobject.h"

namespace vorntext::runtime {
namespace {

// Builds the File and drops it where the user let go, on whatever element is there, so that the
// page's own handlers (the main view's, or the guard of a view that takes no drops) decide.
constexpr const char* kDropBody = R"JS(
const bytes = Uint8Array.from(atob(content), (c) => c.charCodeAt(0));
const data = new DataTransfer();
data.items.add(new File([bytes], name));
const target = document.elementFromPoint(x, y) ?? document.body;
target.dispatchEvent(new DragEvent("drop", {
  bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, dataTransfer: data,
}));
)JS";

// The local files a drag offers, remembered for the drag that offered them.
struct DragFiles {
    GdkDragContext* drag = nullptr;  // compared only, never used: a later drag may reuse the address
    std::vector<std::string> paths;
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

// The first bytes of a regular file, up to the cap; nothing for anything else (a folder, a FIFO
// whose read would wait for a writer, a device).
std::optional<std::string> read_head(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::string bytes(DROPPED_FILE_READ_CAP, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

void drop_into_page(WebKitWebView* view, const std::string& path, int x, int y) {
    auto bytes = read_head(path);
    if (!bytes) return;
    const std::string content = take_string(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes->data()), bytes->size()));  // NOLINT: bytes
    const std::string name = take_string(g_path_get_basename(path.c_str()));
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "content", g_variant_new_string(content.c_str()));
    g_variant_dict_insert_value(&arguments, "name", g_variant_new_string(name.c_str()));
    g_variant_dict_insert_value(&arguments, "x", g_variant_new_double(x));
    g_variant_dict_insert_value(&arguments, "y", g_variant_new_double(y));
    webkit_web_view_call_async_javascript_function(view, kDropBody, -1, g_variant_dict_end(&arguments),
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* drag, gint x, gint y, guint time, gpointer state) {
    auto& files = *static_cast<DragFiles*>(state);
    if (files.drag != drag || files.paths.empty()) return FALSE;  // the engine's own drop
    const std::string first = files.paths.front();
    files = DragFiles{};
    // The engine, which saw the drag come and now sees it leave without a drop, tells the page
    // that it left; the page then gets the drop with the file.
    gtk_drag_finish(drag, TRUE, FALSE, time);
    drop_into_page(WEBKIT_WEB_VIEW(view), first, x, y);
    return TRUE;
}

}  // namespace

void deliver_file_drops(WebKitWebView* view) {
    auto files = std::make_unique<DragFiles>();
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), files.get());
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), files.get());
    g_object_set_data_full(G_OBJECT(view), "vorntext-drag-files", files.release(), [](gpointer held) {
        const std::unique_ptr<DragFiles> owned(static_cast<DragFiles*>(held));
    });
}

}  // namespace vorntext::runtime

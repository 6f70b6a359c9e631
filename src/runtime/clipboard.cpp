#include "runtime/clipboard.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>

#include "runtime/bridge.h"

namespace vorntext::runtime {
namespace {

GtkClipboard* desktop_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// The owner of the clipboard answers when it likes (a frozen one never does, until GTK gives up):
// the reply waits for it while the loop goes on.
void answer_text(GtkClipboard* /*clipboard*/, const gchar* text, gpointer data) {
    const std::unique_ptr<ReplyPtr> reply(static_cast<ReplyPtr*>(data));
    if (text == nullptr) return (*reply)->reject(std::string(kNoClipboardText));
    (*reply)->resolve(std::string(text));
}

void read_text(CommandCall& call) {
    auto reply = std::make_unique<ReplyPtr>(call.reply);
    gtk_clipboard_request_text(desktop_clipboard(), &answer_text, reply.release());
}

void write_text(CommandCall& call) {
    auto text = string_arg(call.invocation, "text");
    if (!text) return call.reply->reject(text.error());
    if (text->size() > static_cast<std::size_t>(G_MAXINT)) return call.reply->reject("The text is too long");
    gtk_clipboard_set_text(desktop_clipboard(), text->data(), static_cast<gint>(text->size()));
    call.reply->resolve(nullptr);
}

}  // namespace

Plugin make_clipboard_plugin() {
    Plugin plugin;
    plugin.name = "clipboard-manager";
    plugin.commands["read_text"] = read_text;
    plugin.commands["write_text"] = write_text;
    return plugin;
}

}  // namespace vorntext::runtime

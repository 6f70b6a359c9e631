// The summon benchmark's floor: a bare GTK program that does a summon's job and nothing else. It
// grabs Ctrl+Space on the X root window; a press shows its window, then reads the clipboard's text
// (asynchronously, as the program must), title-cases it into a text view. What it takes from the
// key to the pixels is the least any program can take for that job on this machine; the summon
// figures hold the program against it plus the page's 50 ms pause.
//
//   vorntext_summon_floor
//
// Commands, one per line on standard input:
//   hide     hide the window (answers "hidden")
//   quit     end
// Lines on standard output, "<CLOCK_MONOTONIC ns> <event>":
//   ready <window id>     the window is mapped and the key is grabbed
//   hot-key-pressed       the key press reached the program
//   shown                 the window was asked to show
//   clipboard-answer      the clipboard's text arrived
//   output-set            the title-cased text is in the text view
//   hidden                the window is hidden
//   error <what>          the key cannot be grabbed (the program then ends)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

long long now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void emit(std::string_view event) {
    std::printf("%lld %.*s\n", now_ns(), static_cast<int>(event.size()), event.data());
    std::fflush(stdout);
}

// The same rule as the page's Title Case for plain English text: each word's first letter up,
// the rest down.
std::string title_case(std::string_view text) {
    std::string out(text);
    bool word_start = true;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '_' || c == '\'') {
            c = static_cast<char>(word_start ? std::toupper(byte) : std::tolower(byte));
            word_start = false;
        } else {
            word_start = true;
        }
    }
    return out;
}

struct Floor {
    GtkWidget* window = nullptr;
    GtkTextBuffer* buffer = nullptr;
    KeyCode keycode = 0;
    unsigned held_modifiers = ControlMask;
    unsigned lock_masks = LockMask;
    bool held = false;
};

void on_text(GtkClipboard* /*clipboard*/, const gchar* text, gpointer data) {
    auto* floor = static_cast<Floor*>(data);
    emit("clipboard-answer");
    if (text == nullptr || *text == '\0') return;
    const std::string output = title_case(text);
    gtk_text_buffer_set_text(floor->buffer, output.c_str(), static_cast<gint>(output.size()));
    emit("output-set");
}

void summon(Floor* floor) {
    gtk_widget_show(floor->window);
    gtk_window_present(GTK_WINDOW(floor->window));
    emit("shown");
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_text, floor);
}

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent* /*event*/, gpointer data) {
    auto* floor = static_cast<Floor*>(data);
    const auto* event = static_cast<const XEvent*>(native);
    if ((event->type != KeyPress && event->type != KeyRelease) || event->xkey.keycode != floor->keycode)
        return GDK_FILTER_CONTINUE;
    if (event->type == KeyRelease) {
        floor->held = false;
        return GDK_FILTER_REMOVE;
    }
    if ((event->xkey.state & ~floor->lock_masks & 0xffU) != floor->held_modifiers || floor->held)
        return GDK_FILTER_REMOVE;
    floor->held = true;
    emit("hot-key-pressed");
    summon(floor);
    return GDK_FILTER_REMOVE;
}

unsigned num_lock_mask(Display* display) {
    XModifierKeymap* map = XGetModifierMapping(display);
    const KeyCode num_lock = XKeysymToKeycode(display, XStringToKeysym("Num_Lock"));
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int index = 0; index < map->max_keypermod; ++index) {
            if (num_lock != 0 && map->modifiermap[modifier * map->max_keypermod + index] == num_lock)
                mask = 1U << modifier;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

bool grab_key(Floor* floor) {
    GdkDisplay* display = gdk_display_get_default();
    Display* x_display = GDK_DISPLAY_XDISPLAY(display);
    GdkWindow* root = gdk_get_default_root_window();
    floor->keycode = XKeysymToKeycode(x_display, XStringToKeysym("space"));
    const unsigned num_lock = num_lock_mask(x_display);
    floor->lock_masks = LockMask | num_lock;
    std::vector<unsigned> variants{0U, LockMask};
    if (num_lock != 0) {
        variants.push_back(num_lock);
        variants.push_back(num_lock | LockMask);
    }
    gdk_x11_display_error_trap_push(display);
    for (const unsigned variant : variants) {
        XGrabKey(x_display, floor->keycode, ControlMask | variant, GDK_WINDOW_XID(root), False, GrabModeAsync,
                 GrabModeAsync);
    }
    if (gdk_x11_display_error_trap_pop(display) != 0) return false;
    XkbSetDetectableAutoRepeat(x_display, True, nullptr);
    gdk_window_add_filter(root, on_root_event, floor);
    return true;
}

gboolean on_command(GIOChannel* channel, GIOCondition /*condition*/, gpointer data) {
    auto* floor = static_cast<Floor*>(data);
    gchar* line = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    const std::string command = line != nullptr ? std::string(line, length) : std::string();
    g_free(line);
    if (command.rfind("hide", 0) == 0) {
        gtk_widget_hide(floor->window);
        emit("hidden");
    } else if (command.rfind("quit", 0) == 0) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean on_mapped(GtkWidget* widget, GdkEvent* /*event*/, gpointer data) {
    auto* floor = static_cast<Floor*>(data);
    static bool told = false;
    if (!told) {
        told = true;
        if (!grab_key(floor)) {
            emit("error Ctrl+Space is held by another client");
            gtk_main_quit();
            return FALSE;
        }
        emit("ready " + std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(widget))));
    }
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    Floor floor;
    floor.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(floor.window), "VornText summon floor");
    gtk_window_set_default_size(GTK_WINDOW(floor.window), 800, 600);
    gtk_window_set_decorated(GTK_WINDOW(floor.window), FALSE);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    floor.buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_set_text(floor.buffer, "The summon floor waits for Ctrl+Space.", -1);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_container_add(GTK_CONTAINER(floor.window), scrolled);
    g_signal_connect(floor.window, "map-event", G_CALLBACK(on_mapped), &floor);
    g_signal_connect(floor.window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    gtk_widget_add_events(floor.window, GDK_STRUCTURE_MASK);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_command, &floor);
    gtk_widget_show_all(floor.window);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}

"""Another program's window from which a file is dragged, as a file manager offers one: a GTK
drag source of text/uri-list with the file's URI. Prints "ready X Y" once shown, X and Y being the
screen position of the middle of the drag handle; then a press there and a move start the drag.
Prints "drag-end taken" or "drag-end refused" when the drag ended, as the target answered the drop,
and "delete" when the target asks the source to delete what it moved.
Usage: drag_source.py [--move] FILE|file:URI
  --move: offer the file for a move only, as a file manager does with Shift held.
  A file: URI is offered as it stands (for names that are not UTF-8).
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

URI_LIST = 0


def main():
    args = sys.argv[1:]
    move = args[0] == "--move"
    target = args[-1]
    uri = target if target.startswith("file:") else GLib.filename_to_uri(target, None)
    window = Gtk.Window(title="Drag source")
    window.set_default_size(200, 120)
    window.move(0, 0)
    window.connect("destroy", Gtk.main_quit)
    handle = Gtk.EventBox()
    handle.add(Gtk.Label(label="drag me"))
    window.add(handle)
    handle.drag_source_set(
        Gdk.ModifierType.BUTTON1_MASK,
        [Gtk.TargetEntry.new("text/uri-list", 0, URI_LIST)],
        Gdk.DragAction.MOVE if move else Gdk.DragAction.COPY,
    )

    def data_get(_widget, _context, selection, _info, _time):
        selection.set_uris([uri])

    def drag_end(_widget, context):
        print("drag-end " + ("taken" if Gdk.drag_drop_succeeded(context) else "refused"), flush=True)

    def data_delete(_widget, _context):
        print("delete", flush=True)

    def drag_failed(_widget, _context, result):
        print(f"drag-failed {int(result)}", flush=True)
        return False

    handle.connect("drag-data-get", data_get)
    handle.connect("drag-end", drag_end)
    handle.connect("drag-data-delete", data_delete)
    handle.connect("drag-failed", drag_failed)

    def announce():
        origin = handle.get_window().get_origin()
        allocation = handle.get_allocation()
        print(
            f"ready {origin.x + allocation.x + allocation.width // 2} "
            f"{origin.y + allocation.y + allocation.height // 2}",
            flush=True,
        )
        return False

    window.connect("map-event", lambda *_: GLib.timeout_add(200, announce) and False)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()

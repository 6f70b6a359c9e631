"""Another X client that takes the clipboard and then misbehaves, as a hung or hostile program
would.

    x_clipboard_owner.py silent     never answers a request for the clipboard's content
    x_clipboard_owner.py endless    answers a request for text by handing it over in pieces
                                    (INCR) that never end, each as soon as the last was taken

Prints "owned" once the clipboard is its own; runs until it is ended (the endless one also ends
when another program takes the clipboard; the silent one, hung, does not notice).
"""

import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event as xevent

CHUNK = b"endless text " * 5000  # 65,000 bytes a piece


def main():
    mode = sys.argv[1]
    connection = display.Display()
    window = connection.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    clipboard = connection.intern_atom("CLIPBOARD")
    targets = connection.intern_atom("TARGETS")
    utf8 = connection.intern_atom("UTF8_STRING")
    incr = connection.intern_atom("INCR")
    window.set_selection_owner(clipboard, X.CurrentTime)
    connection.sync()
    if connection.get_selection_owner(clipboard) != window:
        print("refused", flush=True)
        sys.exit(1)
    print("owned", flush=True)
    transfers = {}  # (requestor id, property) -> requestor, for pieces still to come
    while True:
        event = connection.next_event()
        if event.type == X.SelectionClear:
            if mode == "silent":
                continue  # hung: it does not even notice
            return
        if event.type == X.SelectionRequest:
            if mode == "silent":
                continue
            requestor = event.requestor
            answered = event.property
            if event.target == targets:
                requestor.change_property(event.property, Xatom.ATOM, 32, [targets, utf8])
            elif event.target == utf8:
                requestor.change_attributes(event_mask=X.PropertyChangeMask)
                requestor.change_property(event.property, incr, 32, [len(CHUNK)])
                transfers[(requestor.id, event.property)] = requestor
            else:
                answered = X.NONE
            notify = xevent.SelectionNotify(
                time=event.time,
                requestor=requestor,
                selection=event.selection,
                target=event.target,
                property=answered,
            )
            requestor.send_event(notify)
            connection.flush()
        elif event.type == X.PropertyNotify and event.state == X.PropertyDelete:
            requestor = transfers.get((event.window.id, event.atom))
            if requestor is not None:
                requestor.change_property(event.atom, utf8, 8, CHUNK)
                connection.flush()


if __name__ == "__main__":
    main()

"""Another X client that takes the clipboard and then misbehaves, as a hung or hostile program
would.

    x_clipboard_owner.py silent     never answers a request for the clipboard's content
    x_clipboard_owner.py endless    answers a request for text by handing it over in pieces
                                    (INCR) that never end, each as soon as the last was taken
    x_clipboard_owner.py trickle    the same in pieces of one byte each, each piece written 32
                                    times over: 32 notices of a new piece for one byte
    x_clipboard_owner.py trickle-retake
                                    the same, and takes the clipboard again every 100 ms, so that
                                    every reader sees a new owner and starts over
    x_clipboard_owner.py format32   answers a request for UTF8_STRING with 32-bit items, which
                                    are no text; refuses every other text form
    x_clipboard_owner.py cut        hands over a text of 300,000 bytes ("0123456789" over and
                                    over) in pieces of 64 KiB, announced with its whole size, and
                                    deletes its second piece as soon as it is written, before the
                                    reader can take it, as a third client may: the reader sees
                                    the notice of a new piece, then the piece is gone, and the
                                    text goes on with the third piece

Prints "owned" once the clipboard is its own; runs until it is ended (the endless ones, but for
trickle-retake, also end when another program takes the clipboard; the silent one, hung, does
not notice).
"""

import select
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event as xevent

ENDLESS_PIECE = b"endless text " * 5000  # 65,000 bytes a piece
CUT_TEXT = b"0123456789" * 30000
CUT_PIECE = 65536
RETAKE_SECONDS = 0.1
TRICKLE_NOTICES = 32


def main():
    mode = sys.argv[1]
    connection = display.Display()
    root = connection.screen().root
    # Two windows to take turns as the owner: each retake is a new owner to every reader.
    windows = [root.create_window(0, 0, 1, 1, 0, X.CopyFromParent) for _ in range(2)]
    clipboard = connection.intern_atom("CLIPBOARD")
    targets = connection.intern_atom("TARGETS")
    utf8 = connection.intern_atom("UTF8_STRING")
    incr = connection.intern_atom("INCR")
    windows[0].set_selection_owner(clipboard, X.CurrentTime)
    connection.sync()
    if connection.get_selection_owner(clipboard) != windows[0]:
        print("refused", flush=True)
        sys.exit(1)
    print("owned", flush=True)
    turn = 0
    next_retake = time.monotonic() + RETAKE_SECONDS
    # (requestor id, property) -> [requestor, pieces handed over], for pieces still to come
    transfers = {}

    def next_piece(sent):
        if mode == "endless":
            return ENDLESS_PIECE
        if mode.startswith("trickle"):
            return b"x"
        return CUT_TEXT[sent * CUT_PIECE : (sent + 1) * CUT_PIECE]  # b"" ends the text

    while True:
        if mode == "trickle-retake":
            now = time.monotonic()
            if now >= next_retake:
                turn = 1 - turn
                windows[turn].set_selection_owner(clipboard, X.CurrentTime)
                connection.flush()
                next_retake = now + RETAKE_SECONDS
            if not connection.pending_events():
                select.select([connection], [], [], max(0.0, next_retake - time.monotonic()))
            if not connection.pending_events():
                continue
        event = connection.next_event()
        if event.type == X.SelectionClear:
            if mode in ("silent", "trickle-retake"):
                continue  # hung, or taking it back anyway
            return
        if event.type == X.SelectionRequest:
            if mode == "silent":
                continue
            requestor = event.requestor
            answered = event.property
            if event.target == targets:
                requestor.change_property(event.property, Xatom.ATOM, 32, [targets, utf8])
            elif event.target == utf8 and mode == "format32":
                requestor.change_property(event.property, utf8, 32, [0x61626364, 0x65666768])
            elif event.target == utf8:
                size = len(CUT_TEXT) if mode == "cut" else len(next_piece(0))
                requestor.change_attributes(event_mask=X.PropertyChangeMask)
                requestor.change_property(event.property, incr, 32, [size])
                transfers[(requestor.id, event.property)] = [requestor, 0]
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
            transfer = transfers.get((event.window.id, event.atom))
            if transfer is None:
                continue
            requestor, sent = transfer
            piece = next_piece(sent)
            # A trickle's byte is written over and over: every write is a notice to the reader,
            # who finds the piece taken after the first.
            for _ in range(TRICKLE_NOTICES if mode.startswith("trickle") else 1):
                requestor.change_property(event.atom, utf8, 8, piece)
            transfer[1] = sent + 1
            if mode == "cut" and sent == 1:
                # Sent right behind the piece: no reader's request comes between the two.
                requestor.delete_property(event.atom)
            if not piece:
                del transfers[(event.window.id, event.atom)]
            connection.flush()


if __name__ == "__main__":
    main()

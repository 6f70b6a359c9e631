"""Another X client holding one key combination, as an input method often holds Ctrl+Space: a
passive grab on the root window until the process is ended.

    x_key_grabber.py MODIFIER... KEYSYM     e.g. x_key_grabber.py control space

Prints "grabbed" once the X server has accepted the grab; exits 1 when it refused it.
"""

import sys

from Xlib import X, XK, display, error

MODIFIERS = {"shift": X.ShiftMask, "control": X.ControlMask, "alt": X.Mod1Mask, "super": X.Mod4Mask}


def main():
    *modifiers, key = sys.argv[1:]
    mask = 0
    for name in modifiers:
        mask |= MODIFIERS[name]
    connection = display.Display()
    root = connection.screen().root
    keycode = connection.keysym_to_keycode(XK.string_to_keysym(key))
    refused = error.CatchError(error.BadAccess)
    root.grab_key(keycode, mask, False, X.GrabModeAsync, X.GrabModeAsync, onerror=refused)
    connection.sync()
    if refused.get_error():
        print("refused", flush=True)
        sys.exit(1)
    print("grabbed", flush=True)
    while True:
        connection.next_event()


if __name__ == "__main__":
    main()

"""Another program on the session bus that floods a tray item's connection with calls of
Properties.GetAll("org.kde.StatusNotifierItem") on objects that are not there: COUNT calls that
are answered (with an error), then COUNT that want no answer. Ends once the last has been handled.
Usage: tray_flood.py BUS_NAME COUNT
"""

import sys

from gi.repository import Gio, GLib

IN_FLIGHT = 500


def get_all(service, serial_hint, wants_answer):
    message = Gio.DBusMessage.new_method_call(
        service,
        f"/org/ayatana/NotificationItem/nothing{serial_hint}",
        "org.freedesktop.DBus.Properties",
        "GetAll",
    )
    message.set_body(GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)))
    if not wants_answer:
        message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
    return message


def main():
    service, count = sys.argv[1], int(sys.argv[2])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    state = {"sent": 0, "open": 0}

    def answered(connection, result):
        connection.send_message_with_reply_finish(result)
        state["open"] -= 1
        pump()

    def pump():
        while state["sent"] < count and state["open"] < IN_FLIGHT:
            bus.send_message_with_reply(
                get_all(service, state["sent"], True), Gio.DBusSendMessageFlags.NONE, -1, None, answered
            )
            state["sent"] += 1
            state["open"] += 1
        if state["sent"] == count and state["open"] == 0:
            loop.quit()

    pump()
    loop.run()
    for n in range(count):
        bus.send_message(get_all(service, n, False), Gio.DBusSendMessageFlags.NONE)
    # Messages are handled in the order they were sent: once this is answered, all were.
    bus.call_sync(service, "/org/ayatana/NotificationItem/last", "org.freedesktop.DBus.Peer", "Ping",
                  None, None, Gio.DBusCallFlags.NONE, -1, None)
    print("flooded", flush=True)


main()

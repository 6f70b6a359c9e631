"""A stand-in for the desktop portal's GlobalShortcuts interface on the test session bus (Debian's
xdg-desktop-portal has none), as a Wayland desktop offers it to programs outside a sandbox.

    shortcut_portal.py LOG

Serves org.freedesktop.portal.Desktop at /org/freedesktop/portal/desktop:
  - org.freedesktop.portal.GlobalShortcuts: CreateSession, BindShortcuts, ListShortcuts, each
    answered through org.freedesktop.portal.Request.Response on the request path built from the
    caller's bus name and its handle_token; signals Activated, Deactivated
  - org.freedesktop.portal.Session.Close on each session's path
  - org.freedesktop.host.portal.Registry.Register
Every call is appended to LOG as one JSON line {"call": NAME, ...}.

Tests steer it through org.vorntext.test.ShortcutPortal at /org/vorntext/test (own bus name
org.vorntext.test.ShortcutPortal):
  - Activate(s id) -> s: a press and release of the bound shortcut `id` in every session that
    holds it, the press carrying a fresh activation token from the Wayland compositor (returned;
    "" when there is no compositor); fails when no session holds `id`
  - Refuse(as triggers): later binds whose preferred trigger is listed are cancelled, as by a user
    who closes the portal's dialog
  - Delay(u ms): later binds are answered after `ms`, as by a user who takes a moment in the dialog
  - Silence(as what): later requests that match an entry get no Response at all: "CreateSession",
    or a bind's preferred trigger ("CTRL+space"); [] answers everything again
  - Malform(s kind): later answers are wrong in the way named, as from a program that took the
    portal's name: "session-handle-text" (a session_handle that is no object path),
    "session-handle-number", "response-signature" (a Response that is not (ua{sv})),
    "shortcuts-type" (a bind's shortcuts as a text); "" answers properly again
  - Withdraw(), Restore(): give up and take back the portal's bus name, for a desktop without it
  - Restart(u ms): the portal ends (its name and every session go) and starts over `ms` later as
    a fresh process (the same PID, a new bus name) that knows no session
  - CloseSessions(): the desktop ends every session: each gets Session.Closed and is gone
  - DelaySessions(u ms): later CreateSession calls are answered after `ms`
  - Flood(s id, u count): `count` Activated of `id` in every session that holds it, as fast as the
    bus takes them, then one Deactivated; returns the count sent
Request.Close on a request path is logged ({"call": "Request.Close", "handle": PATH}) and changes
nothing: an answer already on its way (a user who chose just then) still comes.
"""

import json
import os
import sys
import time

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wayland_activation  # noqa: E402

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
REGISTRY = "org.freedesktop.host.portal.Registry"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL_NAME = "org.vorntext.test.ShortcutPortal"
CONTROL_PATH = "/org/vorntext/test"


def sender_element(sender):
    return sender[1:].replace(".", "_")


def readable(trigger):
    """The trigger as a desktop's dialog would print it: "CTRL+SHIFT+space" -> "Ctrl+Shift+Space"."""
    names = {"CTRL": "Ctrl", "ALT": "Alt", "SHIFT": "Shift", "LOGO": "Super"}
    return "+".join(names.get(part, part[:1].upper() + part[1:]) for part in trigger.split("+"))


class Session(dbus.service.Object):
    def __init__(self, portal, path, owner):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.owner = owner
        self.shortcuts = {}  # id -> {"description", "trigger_description"}

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.record({"call": "Close", "session": self.path})
        self.portal.drop(self)

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass


class Requests(dbus.service.FallbackObject):
    """Every request path: a caller that stops waiting takes its request back with Close."""

    def __init__(self, portal):
        super().__init__(portal.bus, f"{PORTAL_PATH}/request")
        self.portal = portal

    @dbus.service.method(REQUEST, in_signature="", out_signature="", rel_path_keyword="rel")
    def Close(self, rel=None):
        self.portal.record({"call": "Request.Close", "handle": f"{PORTAL_PATH}/request{rel}"})


class Portal(dbus.service.Object):
    def __init__(self, bus, log_path):
        super().__init__(bus, PORTAL_PATH)
        self.bus = bus
        self.log_path = log_path
        self.sessions = {}
        self.refused = set()
        self.bind_delay_ms = 0
        self.session_delay_ms = 0
        self.requests = Requests(self)
        self.silenced = set()
        self.malformed = ""
        bus.add_signal_receiver(
            self.name_owner_changed,
            signal_name="NameOwnerChanged",
            dbus_interface="org.freedesktop.DBus",
        )

    def record(self, entry):
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def drop(self, session):
        self.sessions.pop(session.path, None)
        session.remove_from_connection()

    def name_owner_changed(self, name, old_owner, new_owner):
        if new_owner or not name.startswith(":"):
            return
        for session in [s for s in self.sessions.values() if s.owner == name]:
            self.drop(session)

    def respond(self, sender, token, code, results, delay_ms=20):
        """Answers a request on its handle path once the method call itself has returned."""
        handle = f"{PORTAL_PATH}/request/{sender_element(sender)}/{token}"

        def send():
            message = dbus.lowlevel.SignalMessage(handle, REQUEST, "Response")
            message.set_destination(sender)
            if self.malformed == "response-signature":
                message.append("no answer here", signature="s")
            else:
                message.append(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            self.bus.send_message(message)
            return False

        GLib.timeout_add(delay_ms, send)
        return dbus.ObjectPath(handle)

    @dbus.service.method(REGISTRY, in_signature="sa{sv}", out_signature="", sender_keyword="sender")
    def Register(self, app_id, options, sender=None):
        self.record({"call": "Register", "app_id": str(app_id)})

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        token = str(options.get("handle_token", "t%d" % time.monotonic_ns()))
        session_token = str(options.get("session_handle_token", "s%d" % time.monotonic_ns()))
        path = f"{PORTAL_PATH}/session/{sender_element(sender)}/{session_token}"
        self.sessions[path] = Session(self, path, sender)
        self.record({"call": "CreateSession", "session": path})
        if "CreateSession" in self.silenced:
            return dbus.ObjectPath(f"{PORTAL_PATH}/request/{sender_element(sender)}/{token}")
        handle = dbus.String(path)
        if self.malformed == "session-handle-text":
            handle = dbus.String("../" + path + " not/a path")
        elif self.malformed == "session-handle-number":
            handle = dbus.Int32(7)
        return self.respond(
            sender, token, 0, {"session_handle": handle}, max(20, self.session_delay_ms)
        )

    @dbus.service.method(
        SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender"
    )
    def BindShortcuts(self, session_handle, shortcuts, parent_window, options, sender=None):
        token = str(options.get("handle_token", "t%d" % time.monotonic_ns()))
        asked = [
            {
                "id": str(shortcut_id),
                "description": str(details.get("description", "")),
                "preferred_trigger": str(details.get("preferred_trigger", "")),
            }
            for shortcut_id, details in shortcuts
        ]
        session = self.sessions.get(str(session_handle))
        refused = session is None or session.owner != sender
        refused = refused or any(entry["preferred_trigger"] in self.refused for entry in asked)
        self.record(
            {
                "call": "BindShortcuts",
                "session": str(session_handle),
                "shortcuts": asked,
                "answer": 1 if refused else 0,
            }
        )
        delay = max(20, self.bind_delay_ms)
        if any(entry["preferred_trigger"] in self.silenced for entry in asked):
            return dbus.ObjectPath(f"{PORTAL_PATH}/request/{sender_element(sender)}/{token}")
        if refused:
            return self.respond(sender, token, 1, {}, delay)
        for entry in asked:
            session.shortcuts[entry["id"]] = {
                "description": entry["description"],
                "trigger_description": readable(entry["preferred_trigger"]),
            }
        if self.malformed == "shortcuts-type":
            return self.respond(sender, token, 0, {"shortcuts": dbus.String("Control+Space")}, delay)
        return self.respond(sender, token, 0, {"shortcuts": self.listing(session)}, delay)

    @dbus.service.method(SHORTCUTS, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def ListShortcuts(self, session_handle, options, sender=None):
        token = str(options.get("handle_token", "t%d" % time.monotonic_ns()))
        session = self.sessions.get(str(session_handle))
        self.record({"call": "ListShortcuts", "session": str(session_handle)})
        if session is None or session.owner != sender:
            return self.respond(sender, token, 2, {})
        return self.respond(sender, token, 0, {"shortcuts": self.listing(session)})

    @staticmethod
    def listing(session):
        return dbus.Array(
            [
                dbus.Struct(
                    (shortcut_id, dbus.Dictionary(details, signature="sv")), signature="sa{sv}"
                )
                for shortcut_id, details in session.shortcuts.items()
            ],
            signature="(sa{sv})",
        )

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(1)} if interface == SHORTCUTS else {}


class Control(dbus.service.Object):
    def __init__(self, bus, portal):
        super().__init__(bus, CONTROL_PATH)
        self.bus = bus
        self.portal = portal
        self.name = None

    def take_name(self):
        self.name = dbus.service.BusName(PORTAL_NAME, self.bus, do_not_queue=True)

    @dbus.service.method(CONTROL_NAME, in_signature="s", out_signature="s")
    def Activate(self, shortcut_id):
        holders = [s for s in self.portal.sessions.values() if shortcut_id in s.shortcuts]
        if not holders:
            raise dbus.exceptions.DBusException(f"no session holds {shortcut_id}")
        try:
            token = wayland_activation.request_token() if os.environ.get("WAYLAND_DISPLAY") else ""
        except (OSError, RuntimeError):
            token = ""
        stamp = dbus.UInt64(time.monotonic_ns() // 1000000)
        for session in holders:
            options = {"activation_token": dbus.String(token)} if token else {}
            self.portal.Activated(
                dbus.ObjectPath(session.path),
                shortcut_id,
                stamp,
                dbus.Dictionary(options, signature="sv"),
            )

        def release():
            for session in holders:
                self.portal.Deactivated(
                    dbus.ObjectPath(session.path),
                    shortcut_id,
                    dbus.UInt64(stamp + 80),
                    dbus.Dictionary({}, signature="sv"),
                )
            return False

        GLib.timeout_add(80, release)
        self.portal.record({"call": "Activate", "id": shortcut_id, "token": bool(token)})
        return token

    @dbus.service.method(CONTROL_NAME, in_signature="as", out_signature="")
    def Refuse(self, triggers):
        self.portal.refused = {str(trigger) for trigger in triggers}

    @dbus.service.method(CONTROL_NAME, in_signature="u", out_signature="")
    def Delay(self, ms):
        self.portal.bind_delay_ms = int(ms)

    @dbus.service.method(CONTROL_NAME, in_signature="u", out_signature="")
    def DelaySessions(self, ms):
        self.portal.session_delay_ms = int(ms)

    @dbus.service.method(CONTROL_NAME, in_signature="u", out_signature="")
    def Restart(self, ms):
        self.portal.record({"call": "Restart"})
        for session in list(self.portal.sessions.values()):
            self.portal.drop(session)
        self.name = None

        def start_over():
            self.bus.flush()
            os.execv(sys.executable, [sys.executable, *sys.argv])

        GLib.timeout_add(int(ms), start_over)

    @dbus.service.method(CONTROL_NAME, in_signature="", out_signature="")
    def CloseSessions(self):
        for session in list(self.portal.sessions.values()):
            self.portal.record({"call": "Closed", "session": session.path})
            session.Closed(dbus.Dictionary({}, signature="sv"))
            self.portal.drop(session)

    @dbus.service.method(CONTROL_NAME, in_signature="su", out_signature="u")
    def Flood(self, shortcut_id, count):
        holders = [s for s in self.portal.sessions.values() if shortcut_id in s.shortcuts]
        stamp = dbus.UInt64(time.monotonic_ns() // 1000000)
        none = dbus.Dictionary({}, signature="sv")
        for _ in range(int(count)):
            for session in holders:
                self.portal.Activated(dbus.ObjectPath(session.path), shortcut_id, stamp, none)
        for session in holders:
            self.portal.Deactivated(dbus.ObjectPath(session.path), shortcut_id, stamp, none)
        self.portal.record({"call": "Flood", "id": shortcut_id, "count": int(count)})
        return dbus.UInt32(int(count) if holders else 0)

    @dbus.service.method(CONTROL_NAME, in_signature="as", out_signature="")
    def Silence(self, what):
        self.portal.silenced = {str(entry) for entry in what}

    @dbus.service.method(CONTROL_NAME, in_signature="s", out_signature="")
    def Malform(self, kind):
        self.portal.malformed = str(kind)

    @dbus.service.method(CONTROL_NAME, in_signature="", out_signature="")
    def Withdraw(self):
        self.name = None  # the last reference: the name goes with it

    @dbus.service.method(CONTROL_NAME, in_signature="", out_signature="")
    def Restore(self):
        if self.name is None:
            self.take_name()


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, sys.argv[1])
    control = Control(bus, portal)
    control_name = dbus.service.BusName(CONTROL_NAME, bus, do_not_queue=True)
    control.take_name()
    GLib.MainLoop().run()
    del control_name


if __name__ == "__main__":
    main()

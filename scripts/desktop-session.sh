#!/usr/bin/env bash
# Runs CMD... inside a private headless desktop and tears it all down afterwards (also on TERM):
#   - Xvfb on a free display (-displayfd), no TCP; or, with --wayland, a headless sway compositor
#     (run as an unprivileged user of its own, since sway refuses root) with a virtual keyboard on
#     its seat, and a stand-in of the desktop portal's GlobalShortcuts interface that logs each
#     call to $VORNTEXT_TEST_PORTAL_LOG
#   - a private D-Bus session bus that activates no services, so nothing starts behind a test's back
#   - a temporary HOME with its own XDG folders
#   - an unlocked gnome-keyring (Secret Service)
#   - a fake notification server, logging each notification to $VORNTEXT_TEST_NOTIFY_LOG
#   - a StatusNotifierWatcher stand-in, logging tray registrations to $VORNTEXT_TEST_TRAY_LOG
#   - a fake default handler for http(s), mailto, tel and folders, logging each argument to
#     $VORNTEXT_TEST_OPEN_LOG (so no test ever opens a real browser)
# The exit status is CMD's. Every process started here is ended by its PID.
set -uo pipefail

DESKTOP=x11
if [ "${1:-}" = "--wayland" ]; then
    DESKTOP=wayland
    shift
fi
if [ "$#" -eq 0 ]; then
    echo "usage: $0 [--wayland] CMD [ARG...]" >&2
    exit 2
fi

ROOT=$(cd "$(dirname "$0")/.." && pwd)
PYTHON=/usr/bin/python3 # Debian's, which has gi and dbus
SESSION=$(mktemp -d "${TMPDIR:-/tmp}/vorntext-session.XXXXXX")
PIDS=()
CMD_PID=""
WAYLAND_RUN=""

cleanup() {
    local pid
    if [ -n "$CMD_PID" ] && kill -0 "$CMD_PID" 2>/dev/null; then
        kill -TERM "$CMD_PID" 2>/dev/null
        wait "$CMD_PID" 2>/dev/null
    fi
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        pid=${PIDS[i]}
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${PIDS[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.02
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$SESSION"
    [ -n "$WAYLAND_RUN" ] && rm -rf "$WAYLAND_RUN"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

fail() {
    echo "desktop-session: $*" >&2
    exit 1
}

# ---------------------------------------------------------------- folders and environment
mkdir -p "$SESSION"/{home,config,data/applications,cache,state,run,bin,logs}
chmod 700 "$SESSION/run"
export HOME="$SESSION/home"
export XDG_CONFIG_HOME="$SESSION/config"
export XDG_DATA_HOME="$SESSION/data"
export XDG_CACHE_HOME="$SESSION/cache"
export XDG_STATE_HOME="$SESSION/state"
export XDG_RUNTIME_DIR="$SESSION/run"
export XDG_DATA_DIRS="${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
export XDG_SESSION_TYPE=$DESKTOP
export GDK_BACKEND=$DESKTOP
export GTK_USE_PORTAL=0
export NO_AT_BRIDGE=1
export GSETTINGS_BACKEND=memory
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK XAUTHORITY SESSION_MANAGER DBUS_SESSION_BUS_PID
export VORNTEXT_TEST_DESKTOP=$DESKTOP
export VORNTEXT_TEST_SESSION_DIR="$SESSION"
export VORNTEXT_TEST_NOTIFY_LOG="$SESSION/logs/notifications.jsonl"
export VORNTEXT_TEST_TRAY_LOG="$SESSION/logs/tray.jsonl"
export VORNTEXT_TEST_OPEN_LOG="$SESSION/logs/opened.txt"
export VORNTEXT_TEST_KEYRING_PASSWORD="vorntext-test"
: >"$VORNTEXT_TEST_NOTIFY_LOG"
: >"$VORNTEXT_TEST_TRAY_LOG"
: >"$VORNTEXT_TEST_OPEN_LOG"

# Waits up to 10 s for a file to have content.
wait_for_file() {
    for _ in $(seq 500); do
        [ -s "$1" ] && return 0
        sleep 0.02
    done
    return 1
}

# ---------------------------------------------------------------- display server
start_x11() {
    # -noreset: with its last client gone an X server starts itself over, and a program that
    # connects meanwhile is turned away ("cannot open the display"); tests often leave no client
    # between one program and the next.
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$SESSION/display" \
        >"$SESSION/logs/xvfb.log" 2>&1 &
    PIDS+=($!)
    wait_for_file "$SESSION/display" || fail "Xvfb did not start: $(cat "$SESSION/logs/xvfb.log")"
    export DISPLAY=":$(tr -d '[:space:]' <"$SESSION/display")"
}

# sway has a seat (clipboard, keyboard focus) where weston's headless backend has none.
WAYLAND_USER=vorntext-wayland
start_wayland() {
    local run_as=()
    if [ "$(id -u)" -eq 0 ]; then
        id "$WAYLAND_USER" >/dev/null 2>&1 ||
            useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
                "$WAYLAND_USER" || fail "could not add the user $WAYLAND_USER for the compositor"
        run_as=(setpriv --reuid="$WAYLAND_USER" --regid="$WAYLAND_USER" --clear-groups)
    fi
    WAYLAND_RUN=$(mktemp -d "${TMPDIR:-/tmp}/vorntext-wayland.XXXXXX")
    # A desktop that lets no program take the keyboard by itself: the window of VornText gets it
    # only with an activation token from a user's action (the portal hands one with a key press).
    printf '%s\n' "xwayland disable" "output HEADLESS-1 resolution 1280x1024" \
        "focus_on_window_activation focus" 'no_focus [title="^VornText$"]' >"$WAYLAND_RUN/config"
    [ "${#run_as[@]}" -gt 0 ] && chown -R "$WAYLAND_USER:" "$WAYLAND_RUN"
    chmod 700 "$WAYLAND_RUN"
    (cd / && exec env -i PATH=/usr/bin:/bin HOME="$WAYLAND_RUN" XDG_RUNTIME_DIR="$WAYLAND_RUN" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${run_as[@]}" sway -c "$WAYLAND_RUN/config") >"$SESSION/logs/sway.log" 2>&1 &
    PIDS+=($!)
    local socket=""
    for _ in $(seq 500); do
        socket=$(find "$WAYLAND_RUN" -maxdepth 1 -type s -name 'wayland-[0-9]*' | head -n1)
        [ -n "$socket" ] && break
        sleep 0.02
    done
    [ -n "$socket" ] || fail "sway did not start: $(tail -n 20 "$SESSION/logs/sway.log")"
    export WAYLAND_DISPLAY="$socket"
    SWAYSOCK=$(find "$WAYLAND_RUN" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n1)
    export SWAYSOCK
    # A keyboard on the seat for the whole session: without one no window ever has the keyboard
    # focus, and a Wayland program sees the clipboard only while it has.
    wtype -s 2147483647 >"$SESSION/logs/keyboard.log" 2>&1 &
    PIDS+=($!)
}

if [ "$DESKTOP" = wayland ]; then start_wayland; else start_x11; fi

# ---------------------------------------------------------------- session bus
cat >"$SESSION/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$SESSION/run/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --nofork --config-file="$SESSION/bus.conf" --print-address=3 3>"$SESSION/bus-address" \
    >"$SESSION/logs/dbus.log" 2>&1 &
PIDS+=($!)
wait_for_file "$SESSION/bus-address" || fail "dbus-daemon did not start: $(cat "$SESSION/logs/dbus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$SESSION/bus-address")
export DBUS_SESSION_BUS_ADDRESS

wait_for_name() {
    gdbus wait --session --timeout 10 "$1" || fail "$1 did not appear on the session bus"
}

# ---------------------------------------------------------------- desktop services
printf %s "$VORNTEXT_TEST_KEYRING_PASSWORD" |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$SESSION/logs/keyring.log" 2>&1 &
PIDS+=($!)

"$PYTHON" "$ROOT/tests/desktop/notification_server.py" "$VORNTEXT_TEST_NOTIFY_LOG" \
    >"$SESSION/logs/notification-server.log" 2>&1 &
PIDS+=($!)

"$PYTHON" "$ROOT/tests/desktop/status_notifier_watcher.py" "$VORNTEXT_TEST_TRAY_LOG" \
    >"$SESSION/logs/status-notifier-watcher.log" 2>&1 &
PIDS+=($!)

# The default handler: one desktop entry that claims web, mail and telephone links and folders,
# and only writes down what it was asked to open.
cat >"$SESSION/bin/vorntext-test-open" <<EOF
#!/bin/sh
for target in "\$@"; do printf '%s\n' "\$target" >>"$VORNTEXT_TEST_OPEN_LOG"; done
EOF
chmod +x "$SESSION/bin/vorntext-test-open"
HANDLER=vorntext-test-open.desktop
HANDLED_TYPES="x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;inode/directory;"
cat >"$XDG_DATA_HOME/applications/$HANDLER" <<EOF
[Desktop Entry]
Type=Application
Name=VornText test handler
Exec=$SESSION/bin/vorntext-test-open %u
MimeType=$HANDLED_TYPES
NoDisplay=true
EOF
{
    echo "[Default Applications]"
    for type in ${HANDLED_TYPES//;/ }; do echo "$type=$HANDLER"; done
    echo "[Added Associations]"
    for type in ${HANDLED_TYPES//;/ }; do echo "$type=$HANDLER;"; done
} >"$XDG_CONFIG_HOME/mimeapps.list"
update-desktop-database "$XDG_DATA_HOME/applications" >/dev/null 2>&1 || true

if [ "$DESKTOP" = wayland ]; then
    export VORNTEXT_TEST_PORTAL_LOG="$SESSION/logs/portal.jsonl"
    : >"$VORNTEXT_TEST_PORTAL_LOG"
    "$PYTHON" "$ROOT/tests/desktop/shortcut_portal.py" "$VORNTEXT_TEST_PORTAL_LOG" \
        >"$SESSION/logs/shortcut-portal.log" 2>&1 &
    PIDS+=($!)
    wait_for_name org.freedesktop.portal.Desktop
fi
wait_for_name org.freedesktop.secrets
wait_for_name org.freedesktop.Notifications
wait_for_name org.kde.StatusNotifierWatcher

# ---------------------------------------------------------------- the command
# In the background, so that a TERM reaches the trap at once instead of after CMD.
"$@" &
CMD_PID=$!
wait "$CMD_PID"
STATUS=$?
CMD_PID=""
exit "$STATUS"

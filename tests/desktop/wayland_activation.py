"""Asks the Wayland compositor for an activation token (xdg-activation-v1), as a desktop's
shortcut service does when it hands a key press to a program: the program may then raise its
window with the token. Speaks the Wayland wire protocol directly over the compositor's socket.

    python3 wayland_activation.py      prints one token (WAYLAND_DISPLAY names the socket)
"""

import os
import socket
import struct
import sys

DISPLAY_ID = 1


def _socket_path():
    name = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
    if name.startswith("/"):
        return name
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], name)


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


def _read_string(payload, offset):
    (length,) = struct.unpack_from("=I", payload, offset)
    text = payload[offset + 4 : offset + 4 + length - 1].decode()
    return text, offset + 4 + length + (-length % 4)


class _Connection:
    def __init__(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(5)
        self.sock.connect(_socket_path())
        self.buffer = b""
        self.next_id = 2

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, object_id, opcode, payload=b""):
        header = struct.pack("=II", object_id, ((8 + len(payload)) << 16) | opcode)
        self.sock.sendall(header + payload)

    def events(self):
        while True:
            while len(self.buffer) >= 8:
                object_id, word = struct.unpack_from("=II", self.buffer)
                size = word >> 16
                if len(self.buffer) < size:
                    break
                payload = self.buffer[8:size]
                self.buffer = self.buffer[size:]
                yield object_id, word & 0xFFFF, payload
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the compositor closed the connection")
            self.buffer += chunk


def request_token():
    """A fresh activation token, or raises when the compositor offers no xdg-activation."""
    connection = _Connection()
    try:
        registry = connection.new_id()
        connection.send(DISPLAY_ID, 1, struct.pack("=I", registry))
        done = connection.new_id()
        connection.send(DISPLAY_ID, 0, struct.pack("=I", done))
        activation = None
        for object_id, opcode, payload in connection.events():
            if object_id == registry and opcode == 0:
                (name,) = struct.unpack_from("=I", payload)
                interface, offset = _read_string(payload, 4)
                if interface == "xdg_activation_v1":
                    activation = connection.new_id()
                    connection.send(
                        registry,
                        0,
                        struct.pack("=I", name)
                        + _string(interface)
                        + struct.pack("=II", 1, activation),
                    )
            elif object_id == DISPLAY_ID and opcode == 0:
                raise RuntimeError(f"Wayland error: {payload!r}")
            elif object_id == done:
                break
        if activation is None:
            raise RuntimeError("the compositor offers no xdg_activation_v1")
        token = connection.new_id()
        connection.send(activation, 1, struct.pack("=I", token))
        connection.send(token, 3)  # commit
        for object_id, opcode, payload in connection.events():
            if object_id == token and opcode == 0:
                text, _ = _read_string(payload, 0)
                connection.send(token, 4)  # destroy
                return text
            if object_id == DISPLAY_ID and opcode == 0:
                raise RuntimeError(f"Wayland error: {payload!r}")
    finally:
        connection.sock.close()
    raise RuntimeError("no token")


if __name__ == "__main__":
    try:
        print(request_token())
    except (OSError, RuntimeError) as error:
        print(error, file=sys.stderr)
        sys.exit(1)

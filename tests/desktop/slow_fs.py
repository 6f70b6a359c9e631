"""A file system that answers slowly, as a network share or a FUSE mount over a bad link does.
Mounts at MOUNTPOINT (read-only, in the foreground) and serves:
  slow-read.txt  opens at once; every read waits READ_SECONDS before it answers
  stuck.txt      its open waits an hour
Prints "mounted" once the mount answers, and one line "open NAME" or "read NAME" per call.
Ending it by its PID aborts whatever still waits; unmount the dead mount point afterwards.
Usage: slow_fs.py MOUNTPOINT READ_SECONDS
"""

import errno
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations

TEXT = b"slow file system text\n"
FILES = ("slow-read.txt", "stuck.txt")


class SlowFs(Operations):
    def __init__(self, read_seconds):
        self.read_seconds = read_seconds

    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2}
        if path.lstrip("/") in FILES:
            return {"st_mode": stat.S_IFREG | 0o644, "st_nlink": 1, "st_size": len(TEXT)}
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", *FILES]

    def open(self, path, flags):
        print(f"open {path.lstrip('/')}", flush=True)
        if path == "/stuck.txt":
            time.sleep(3600)
        return 0

    def read(self, path, size, offset, fh):
        print(f"read {path.lstrip('/')}", flush=True)
        time.sleep(self.read_seconds)
        return TEXT[offset : offset + size]


def announce(mountpoint):
    while not os.path.ismount(mountpoint):
        time.sleep(0.05)
    print("mounted", flush=True)


def main():
    mountpoint, read_seconds = sys.argv[1], float(sys.argv[2])
    threading.Thread(target=announce, args=(mountpoint,), daemon=True).start()
    FUSE(SlowFs(read_seconds), mountpoint, foreground=True, nothreads=False, ro=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The simulated box's storage: a real FTP server (pyftpdlib) on one loopback address.

Started by StorageService with an argument vector; the login's password arrives
on standard input so it never shows in the process list. Prints "ready" once it
listens. Every command it receives goes to the command log (PASS masked). While
the stall file exists, commands are taken in and never answered. With
--empty-root the root lists nothing (what a box shows to a wrong password).
Names are matched without regard to case, as on the FAT-formatted sticks
boxes take, unless --case-sensitive is given; folders list in name order.
"""

import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--command-log", required=True)
    parser.add_argument("--stall-file", required=True)
    parser.add_argument("--empty-root", action="store_true")
    parser.add_argument("--case-sensitive", action="store_true")
    args = parser.parse_args()
    password = sys.stdin.readline().rstrip("\n")

    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    authorizer = DummyAuthorizer()
    if password:
        authorizer.add_user("ftpuser", password, args.root, perm="elradfmw")
    else:
        authorizer.add_anonymous(args.root, perm="elradfmw")

    command_log = open(args.command_log, "a", encoding="utf-8", errors="backslashreplace")

    class BoxFilesystem(AbstractedFS):
        def _is_root(self, path):
            return os.path.realpath(path) == os.path.realpath(self.root)

        def listdir(self, path):
            return [] if args.empty_root and self._is_root(path) else sorted(super().listdir(path))

        def listdirinfo(self, path):
            return [] if args.empty_root and self._is_root(path) else sorted(super().listdirinfo(path))

        def ftp2fs(self, ftppath):
            path = super().ftp2fs(ftppath)
            return path if args.case_sensitive else self._as_on_the_stick(path)

        def _as_on_the_stick(self, path):
            """The path with each part that does not exist as written taken for the
            name in its folder that differs from it in case only."""
            root = os.path.normpath(self.root)
            if not path.startswith(root + os.sep):
                return path
            current = root
            for part in path[len(root) + 1:].split(os.sep):
                candidate = os.path.join(current, part)
                if not os.path.lexists(candidate):
                    try:
                        names = os.listdir(current)
                    except OSError:
                        return path
                    same = sorted(name for name in names if name.casefold() == part.casefold())
                    if same:
                        candidate = os.path.join(current, same[0])
                current = candidate
            return current

    class BoxHandler(FTPHandler):
        banner = "FRITZ!Box FTP server ready."
        # The box lists its local time.
        use_gmt_times = False
        # Keep failed logins quick for the tests.
        auth_failed_timeout = 0.2

        def pre_process_command(self, line, cmd, arg):
            command_log.write(("PASS ****" if cmd == "PASS" else line) + "\n")
            command_log.flush()
            if os.path.exists(args.stall_file):
                return
            super().pre_process_command(line, cmd, arg)

    BoxHandler.authorizer = authorizer
    BoxHandler.abstracted_fs = BoxFilesystem
    server = FTPServer((args.address, args.port), BoxHandler)

    parent = os.getppid()

    def end_with_parent():
        if os.getppid() != parent:
            os._exit(0)

    server.ioloop.call_every(1.0, end_with_parent)
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

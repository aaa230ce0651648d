#!/usr/bin/python3
"""The ranking upload service: an append-only FTP server (Debian's python3-pyftpdlib).

Usage:
    /usr/bin/python3 server/ranking_ftpd.py DATA [--host ADDRESS] [--port PORT]
        [--user NAME] [--password WORD] [--uploads-per-minute N]
        [--connections-per-address N] [--file-cap BYTES]
        [--passive-ports FIRST-LAST] [--masquerade ADDRESS]

DATA is the ranking folder: the game's remote path
/home/master/public_html/ranking/<count>.log is DATA/<count>.log, and nothing
else can be reached. The one account (default master / Harbor61942, the login
the game sends) may log in, set the type, open data connections (PORT, EPRT,
PASV, EPSV) and append; every other command is refused with 550.

An append is taken only
  - to <count>.log, count being a question count of the game's menu
    (10 to 100 in tens, 150, 200, 250, 300);
  - when it is at most 4096 bytes and ends in a line end (LF), so that no
    upload can leave half a line for the next one to continue;
  - when the address has made fewer than --uploads-per-minute appends in the
    last 60 seconds (default 10; 0 turns the limit off);
  - when the ranking file stays within --file-cap bytes (default 32 MiB).
The bytes are stored as sent, also under "TYPE A" (CR LF stays CR LF), with one
write() to a file opened for appending, so concurrent appends never interleave.

The first line on stdout is the port listened on (useful with --port 0);
every upload and refusal is logged to stderr as "ADDRESS FILE BYTES" lines.
The service ends when killed, or when its stdin ends if --stop-with-stdin is
given (tests and the local runner start it with a pipe).
"""

import argparse
import collections
import errno
import logging
import os
import posixpath
import re
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

REMOTE_FOLDER = "/home/master/public_html/ranking"
QUESTION_COUNTS = {str(n) for n in list(range(10, 101, 10)) + [150, 200, 250, 300]}
MAX_UPLOAD = 4096
LOG_NAME = re.compile(r"^([0-9]+)\.log$")

# Commands the account may give once logged in; the login commands and QUIT
# are always allowed.
ALLOWED = {"TYPE", "MODE", "STRU", "PORT", "EPRT", "PASV", "EPSV", "APPE",
           "NOOP", "SYST", "FEAT", "ABOR", "QUIT", "USER", "PASS", "PWD"}

log = logging.getLogger("ranking")


class Record:
    """An upload held in memory until it is complete, then appended at once."""

    def __init__(self, path, address):
        self.name = path
        self.address = address
        self.closed = False
        self.data = bytearray()
        self.too_long = False

    def write(self, chunk):
        if len(self.data) + len(chunk) > MAX_UPLOAD:
            self.too_long = True
        else:
            self.data += chunk

    def close(self):
        self.closed = True

    def commit(self, file_cap):
        """Appends the upload; returns a refusal reply, or None."""
        if not self.data.endswith(b"\n"):
            return "552 Upload refused: a record ends with a line end."
        fd = os.open(self.name, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
        try:
            if os.fstat(fd).st_size + len(self.data) > file_cap:
                return "552 Upload refused: this ranking file is full."
            written = os.write(fd, bytes(self.data))
            if written != len(self.data):  # a full disk; keep no partial line
                os.ftruncate(fd, os.fstat(fd).st_size - written)
                return "451 Upload failed: the server could not store it."
        finally:
            os.close(fd)
        return None


class RecordDTPHandler(DTPHandler):
    """Receives an upload into a Record: bytes kept as sent, size capped."""

    def enable_receiving(self, type, cmd):
        super().enable_receiving("i", cmd)  # no CR LF -> LF in ASCII mode

    def handle_read(self):
        super().handle_read()
        record = self.file_obj
        if isinstance(record, Record) and record.too_long and not self._closed:
            self.close()

    handle_read_event = handle_read  # the base class binds its own

    def close(self):
        record = self.file_obj
        if not self._closed and self.receive and isinstance(record, Record):
            if record.too_long:
                refusal = "552 Upload refused: more than %d bytes." % MAX_UPLOAD
            elif not self.transfer_finished:
                refusal = "426 Upload aborted; nothing stored."
            else:
                try:
                    refusal = record.commit(self.cmd_channel.file_cap)
                except OSError as err:
                    refusal = "451 Upload failed: %s." % os.strerror(err.errno or errno.EIO)
            if refusal:
                self._resp = (refusal, log.info)
            report(record.address, record.name, 0 if refusal else len(record.data),
                   "refused: " + refusal if refusal else "stored")
        super().close()


def report(address, path, size, what):
    print("%s %s %d %s" % (address, os.path.basename(path), size, what),
          file=sys.stderr, flush=True)


class RankingHandler(FTPHandler):
    dtp_handler = RecordDTPHandler
    banner = "Nirvelle ranking server ready."
    auth_failed_timeout = 1
    timeout = 60
    data_folder = None
    file_cap = 32 * 1024 * 1024
    uploads_per_minute = 10
    recent_uploads = collections.defaultdict(collections.deque)

    def pre_process_command(self, line, cmd, arg):
        if cmd not in ALLOWED or (cmd == "PWD" and not self.authenticated):
            self.logline("<- %s" % line)
            self.respond("550 %s is not allowed: this account only appends ranking records."
                         % cmd[:16])
            return
        if cmd == "APPE" and self.authenticated:
            self.logline("<- %s" % line)
            self.append(arg)
            return
        super().pre_process_command(line, cmd, arg)

    def append(self, remote):
        address = self.remote_ip
        path = posixpath.normpath(posixpath.join("/", remote or ""))
        folder, name = posixpath.split(path)
        match = LOG_NAME.match(name)
        if folder != REMOTE_FOLDER or not match or match.group(1) not in QUESTION_COUNTS:
            report(address, name or "-", 0, "refused: not a ranking file")
            self.respond("550 Only %s/<question count>.log can be appended to." % REMOTE_FOLDER)
            return
        if not self.allow_upload(address):
            report(address, name, 0, "refused: rate limit")
            self.respond("450 Too many uploads from your address; try again later.")
            return
        record = Record(os.path.join(self.data_folder, name), address)
        if self.data_channel is not None:
            self.respond("125 Data connection already open. Transfer starting.")
            self.data_channel.file_obj = record
            self.data_channel.enable_receiving(self._current_type, "APPE")
        else:
            self.respond("150 File status okay. About to open data connection.")
            self._in_dtp_queue = (record, "APPE")

    def allow_upload(self, address):
        if self.uploads_per_minute <= 0:
            return True
        now = time.monotonic()
        if len(self.recent_uploads) > 10000:  # many addresses gone quiet
            for quiet in [a for a, r in self.recent_uploads.items() if now - r[-1] >= 60]:
                del self.recent_uploads[quiet]
        recent = self.recent_uploads[address]
        while recent and now - recent[0] >= 60:
            recent.popleft()
        if len(recent) >= self.uploads_per_minute:
            return False
        recent.append(now)
        return True


def stop_when_stdin_ends():
    sys.stdin.buffer.read()  # nobody writes; returns when the parent goes away
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description="Nirvelle ranking upload service.")
    parser.add_argument("data", help="the ranking folder, where <count>.log live")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=21, help="0 picks a free port")
    parser.add_argument("--user", default="master")
    parser.add_argument("--password", default="Harbor61942")
    parser.add_argument("--uploads-per-minute", type=int, default=10)
    parser.add_argument("--connections-per-address", type=int, default=10)
    parser.add_argument("--file-cap", type=int, default=32 * 1024 * 1024)
    parser.add_argument("--passive-ports", help="FIRST-LAST")
    parser.add_argument("--masquerade", help="address announced in PASV replies")
    parser.add_argument("--stop-with-stdin", action="store_true")
    args = parser.parse_args()

    logging.basicConfig(stream=sys.stderr, level=logging.WARNING,
                        format="%(levelname)s %(message)s")
    data = os.path.abspath(args.data)
    if not os.path.isdir(data):
        sys.exit("ranking_ftpd: %s is not a folder" % data)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, data, perm="a")
    handler = type("Handler", (RankingHandler,), {})
    handler.authorizer = authorizer
    handler.data_folder = data
    handler.file_cap = args.file_cap
    handler.uploads_per_minute = args.uploads_per_minute
    if args.passive_ports:
        first, last = (int(p) for p in args.passive_ports.split("-"))
        handler.passive_ports = range(first, last + 1)
    if args.masquerade:
        handler.masquerade_address = args.masquerade

    server = FTPServer((args.host, args.port), handler)
    server.max_cons = 256
    server.max_cons_per_ip = args.connections_per_address
    print(server.address[1], flush=True)
    log.warning("serving %s on %s:%d", data, args.host, server.address[1])

    if args.stop_with_stdin:
        threading.Thread(target=stop_when_stdin_ends, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The ranking upload service: an append-only FTP server (Debian's python3-pyftpdlib).

Usage:
    /usr/bin/python3 server/ranking_ftpd.py DATA [options]     (--help lists them)

DATA is the ranking folder: the game's remote path
/home/master/public_html/ranking/<count>.log is DATA/<count>.log, and nothing
else can be reached. The one account (the game's login) may log in, set the
type, open data connections (PORT, EPRT, PASV, EPSV) and append; every other
command is refused with 550.

The game needs one connection, one login, one data connection and one append
per record it sends; the limits are set around that:

  limit                         default   option
  names                         only /home/master/public_html/ranking/<count>.log,
                                the whole name (nothing after ".log"), count one
                                of the question counts of the game's menu
  one upload                    exactly one record: one line ending in LF, at
                                most 4096 bytes; anything else is refused
  uploads per address           10 a minute      --uploads-per-minute (0: off)
  size of one ranking file      32 MiB           --file-cap
  login                         15 s from connect           --login-timeout
  whole session                 120 s from connect          --session-timeout
  data connection stalled       15 s without a byte         --data-timeout
                                (also the wait for a passive data connection)
  one upload                    30 s from APPE to its end   --upload-timeout
  connections per address       4 (IPv6: per /64)           --connections-per-address (0: off)
  connections per network       32 (IPv4 /24, IPv6 /48)     --connections-per-network (0: off)
  connections in all            what the descriptors allow  --max-connections (0: derive)
  passive listeners             one per connection at a time, only in
                                --passive-ports FIRST-LAST; a full range is
                                answered "425", never with a port outside it

Addresses of a network share its limits, so that a flood from a few
addresses or networks is refused long before the service is full; once more
than half of --max-connections are taken, an address holding a connection
gets no second one. At start the service raises its soft limit of open files
to the hard limit (the unit sets LimitNOFILE) and derives the connection cap
from it: two descriptors a connection (control and data), with a reserve; a
--max-connections above that is refused at start.

A connection past one of its deadlines is closed with a reply (421 for the
login and the session, 426 for an upload, which is then dropped whole). A
second APPE, PASV, EPSV, PORT or EPRT while an upload runs is refused and the
running upload goes on. An upload is held in memory until it is complete and
then stored with one write() to its file, opened for appending without
blocking (O_NONBLOCK) and only if it is a regular file, so concurrent appends
never interleave and a FIFO or device named <count>.log cannot stop the
service. The bytes are stored as sent, also under "TYPE A" (CR LF stays CR LF).

With --pages-dir DIR, after each stored append and before its 226 reply,
DIR/<count>.html and DIR/all.html are removed (the page renders them anew).

The login, the remote folder, the question counts and the record byte limit
come from ranking_facts.py, which the build writes from core/RankingFacts.h and
core/Scoring.h (tools/ranking_facts) into its server folder; the package
installs it beside this program. --facts-dir names its folder.

The first line on stdout is the port listened on (useful with --port 0).
Every upload, refusal and deadline is logged to stderr as one line
"ADDRESS FILE BYTES what"; every byte outside printable ASCII in a name or a
command is written as \\xHH (and a backslash as \\\\), so one event is one line.
The service ends when killed, or when its stdin ends if --stop-with-stdin is
given (tests and the local runner start it with a pipe).
"""

import argparse
import collections
import errno
import importlib.util
import logging
import os
import posixpath
import random
import re
import resource
import socket
import stat
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, PassiveDTP
from pyftpdlib.ioloop import Acceptor, IOLoop
from pyftpdlib.servers import FTPServer

# The ranking facts, from ranking_facts.py (see load_facts).
REMOTE_FOLDER = None
QUESTION_COUNTS = frozenset()
MAX_UPLOAD = 0
LOG_NAME = re.compile(r"([0-9]+)\.log")

# Commands the account may give once logged in; the login commands and QUIT
# are always allowed.
ALLOWED = {"TYPE", "MODE", "STRU", "PORT", "EPRT", "PASV", "EPSV", "APPE",
           "NOOP", "SYST", "FEAT", "ABOR", "QUIT", "USER", "PASS", "PWD"}
# Refused while an upload runs, which goes on.
TRANSFER_COMMANDS = {"APPE", "PORT", "EPRT", "PASV", "EPSV"}

# Descriptors kept for the process itself (listening socket, epoll, stdio,
# the log file being appended to, the spare one for refusing when full).
RESERVED_DESCRIPTORS = 64

log = logging.getLogger("ranking")


def escaped(text, keep_space=True):
    """`text` with every byte outside printable ASCII as \\xHH and a backslash
    doubled, so that no name or command can end a log line or reach a
    terminal raw."""
    out = []
    for byte in text.encode("utf-8", "surrogatepass"):
        if byte == 0x5C:
            out.append("\\\\")
        elif 0x21 <= byte <= 0x7E or (byte == 0x20 and keep_space):
            out.append(chr(byte))
        else:
            out.append("\\x%02x" % byte)
    return "".join(out)


class OneLineFormatter(logging.Formatter):
    """Every log record on one line, escaped (pyftpdlib's own messages can
    carry a client's words, and a traceback spans lines)."""

    def format(self, record):
        return escaped(super().format(record))


def report(address, name, size, what):
    """One event: "ADDRESS FILE BYTES what"; the file name without spaces."""
    print("%s %s %d %s" % (address, escaped(name, keep_space=False) or "-", size, escaped(what)),
          file=sys.stderr, flush=True)


def address_keys(ip):
    """The keys an address counts under: itself (IPv6: its /64) and its
    network (IPv4 /24, IPv6 /48). An IPv4 address mapped into IPv6 is IPv4."""
    if ip.startswith("::ffff:") and "." in ip:
        ip = ip[7:]
    if ":" not in ip:
        return ip, ip.rsplit(".", 1)[0] + ".0/24"
    try:
        packed = socket.inet_pton(socket.AF_INET6, ip.split("%", 1)[0])
    except OSError:
        return ip, ip
    return packed[:8].hex() + "::/64", packed[:6].hex() + "::/48"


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

    def refusal(self):
        """Why these bytes are not one record, or None."""
        if self.too_long:
            return "552 Upload refused: more than %d bytes." % MAX_UPLOAD
        if not self.data.endswith(b"\n"):
            return "552 Upload refused: a record ends with a line end (LF)."
        if self.data.count(b"\n") != 1:
            return "552 Upload refused: one record per upload (one line)."
        return None

    def commit(self, file_cap):
        """Appends the upload; returns a refusal reply, or None."""
        try:
            fd = os.open(self.name, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_NONBLOCK
                         | os.O_CLOEXEC | os.O_NOCTTY, 0o644)
        except OSError as err:
            if err.errno in (errno.ENXIO, errno.EISDIR, errno.ELOOP, errno.EAGAIN):
                return "451 Upload failed: the ranking file is not a regular file."
            raise
        try:
            status = os.fstat(fd)
            if not stat.S_ISREG(status.st_mode):
                return "451 Upload failed: the ranking file is not a regular file."
            if status.st_size + len(self.data) > file_cap:
                return "552 Upload refused: this ranking file is full."
            written = os.write(fd, bytes(self.data))
            if written != len(self.data):  # a full disk; keep no partial line
                os.ftruncate(fd, os.fstat(fd).st_size - written)
                return "451 Upload failed: the server could not store it."
        finally:
            os.close(fd)
        return None


class RecordDTPHandler(DTPHandler):
    """Receives an upload into a Record: bytes kept as sent, size capped,
    dropped whole when it stalls, runs late or is aborted."""

    timeout = 0  # pyftpdlib's stall check; the stall timer below instead

    def __init__(self, sock, cmd_channel):
        self.refusal = None  # set before close(): the upload is dropped with this reply
        self.quiet = False  # ABOR gives its own replies
        self._last_read = time.monotonic()
        super().__init__(sock, cmd_channel)
        if not self._closed:
            self.call_later(cmd_channel.data_timeout, self.stalled)

    def enable_receiving(self, type, cmd):
        super().enable_receiving("i", cmd)  # no CR LF -> LF in ASCII mode

    def readable(self):
        # pyftpdlib closes a data connection that stirs before its APPE. But
        # the event may be a stale one of a connection closed earlier in the
        # same poll whose descriptor this one has taken over (seen under
        # load: an honest upload then failed with 425). Closed only when the
        # client has really hung up; bytes sent early wait for the APPE.
        if self.receive or self._initialized:
            return super().readable()
        try:
            early = self.socket.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT)
        except BlockingIOError:
            return False
        except OSError:
            early = b""
        if not early:
            self.close()
        else:
            self.modify_ioloop_events(0)  # until the APPE turns reading on
        return False

    def handle_read(self):
        super().handle_read()
        if self._closed:
            return
        self._last_read = time.monotonic()
        record = self.file_obj
        if isinstance(record, Record) and record.too_long:
            self.drop(record.refusal())

    handle_read_event = handle_read  # the base class binds its own

    def stalled(self):
        # A new call rather than pyftpdlib's reset(), which changes a time
        # inside its heap and so can hold back every other deadline.
        quiet = time.monotonic() - self._last_read
        timeout = self.cmd_channel.data_timeout
        if quiet < timeout:
            self.call_later(timeout - quiet, self.stalled)
        else:
            self.drop("426 No data for %g s; nothing stored." % timeout)

    def drop(self, reply):
        if not self._closed:
            self.refusal = reply
            self.close()

    def close(self):
        if self._closed:
            return
        record = self.file_obj
        cmd = self.cmd_channel
        if self.receive and isinstance(record, Record):
            refusal = self.refusal
            if refusal is None and not self.transfer_finished:
                refusal = "426 Upload aborted; nothing stored."
            if refusal is None:
                refusal = record.refusal()
            if refusal is None:
                try:
                    refusal = record.commit(cmd.file_cap)
                except OSError as err:
                    refusal = "451 Upload failed: %s." % os.strerror(err.errno or errno.EIO)
            if refusal is None:
                cmd.forget_pages(os.path.basename(record.name))
            report(record.address, os.path.basename(record.name), 0 if refusal else len(record.data),
                   "refused: " + refusal if refusal else "stored")
            if refusal:
                self._resp = (refusal, log.info)
        elif self.refusal:
            self._resp = (self.refusal, log.info)
        if self.quiet or cmd._closed:
            self._resp = ()
        super().close()


class RangePassiveDTP(PassiveDTP):
    """A passive listener bound only within the passive range: when the range
    is full the client hears 425, not a port the firewall blocks. Data
    connections from another address are closed unanswered, so that nobody
    can spoil another player's upload by connecting to its port."""

    def __init__(self, cmd_channel, extmode=False):
        self.cmd_channel = cmd_channel
        self.log = cmd_channel.log
        self.log_exception = cmd_channel.log_exception
        Acceptor.__init__(self, ioloop=cmd_channel.ioloop)
        local = cmd_channel.socket.getsockname()
        local_ip = local[0]
        masquerade = cmd_channel.masquerade_address_map.get(local_ip) or cmd_channel.masquerade_address
        self.create_socket(cmd_channel.socket.family, socket.SOCK_STREAM)
        ports = cmd_channel.passive_ports
        if ports is None:
            candidates = [0]
        else:
            candidates = list(ports)
            random.shuffle(candidates)
        for port in candidates:
            try:
                self.set_reuse_addr()
                self.bind((local_ip, port) + tuple(local[2:]))
                break
            except OSError:
                continue
        else:
            self.close()
            report(cmd_channel.remote_ip, "-", 0, "refused: passive range full")
            cmd_channel.respond("425 No passive port free; try again shortly.")
            return
        self.listen(5)
        port = self.socket.getsockname()[1]
        if extmode:
            cmd_channel.respond("229 Entering extended passive mode (|||%d|)." % port)
        else:
            ip = masquerade or local_ip
            if ip.startswith("::ffff:"):
                ip = ip[7:]
            cmd_channel.respond("227 Entering passive mode (%s,%d,%d)."
                                % (ip.replace(".", ","), port // 256, port % 256))
        self.call_later(cmd_channel.data_timeout, self.handle_timeout)

    def handle_accepted(self, sock, addr):
        cmd = self.cmd_channel
        if not cmd.connected:
            return self.close()
        if addr[0] != cmd.remote_ip and not cmd.permit_foreign_addresses:
            try:
                sock.close()
            except OSError:
                pass
            report(addr[0], "-", 0, "refused: data connection to another address's port")
            return
        super().handle_accepted(sock, addr)

    def handle_timeout(self):
        cmd = self.cmd_channel
        self.close()
        if cmd.connected and not cmd._closed:
            cmd.respond("425 No data connection within %g s." % cmd.data_timeout)
            cmd.forget_append("no data connection")


class RankingHandler(FTPHandler):
    dtp_handler = RecordDTPHandler
    passive_dtp = RangePassiveDTP
    banner = "Nirvelle ranking server ready."
    auth_failed_timeout = 1
    timeout = 0  # pyftpdlib's idle time-out; the deadlines below instead
    data_folder = None
    pages_dir = None
    file_cap = 32 * 1024 * 1024
    login_timeout = 15
    session_timeout = 120
    data_timeout = 15
    upload_timeout = 30

    def __init__(self, conn, server, ioloop=None):
        self.address_keys = None  # set by the server when it counts this connection
        self._login_deadline = None
        self._upload_deadline = None
        super().__init__(conn, server, ioloop)
        if not self._closed:
            self._login_deadline = self.call_later(self.login_timeout, self.time_out, "login")
            self.call_later(self.session_timeout, self.time_out, "session")

    # --- deadlines

    def time_out(self, what):
        if self._closed:
            return
        report(self.remote_ip, "-", 0, "closed: %s time-out" % what)
        self.respond("421 %s time-out (%g s); closing." % (what.capitalize(), getattr(self, what + "_timeout")))
        self.close_when_done()
        if not self._closed:  # a reply the client does not read
            self.call_later(5, self.close)

    def handle_auth_success(self, home, password, msg_login):
        super().handle_auth_success(home, password, msg_login)
        if self._login_deadline is not None:
            self._login_deadline.cancel()
            self._login_deadline = None

    def add_channel(self, map=None, events=None):
        # pyftpdlib adds the channel back after a failed login's pause,
        # also when a deadline closed it meanwhile.
        if not self._closed:
            super().add_channel(map, events)

    def upload_time_out(self):
        self._upload_deadline = None
        if self.data_channel is not None and self.data_channel.receive:
            self.data_channel.drop("426 Upload took longer than %g s; nothing stored." % self.upload_timeout)
        elif self._in_dtp_queue is not None:
            self.forget_append("upload time-out")
            self.respond("426 Upload took longer than %g s; nothing stored." % self.upload_timeout)

    def forget_append(self, why):
        """Drops an APPE still waiting for its data connection."""
        if self._in_dtp_queue is not None:
            record = self._in_dtp_queue[0]
            self._in_dtp_queue = None
            if isinstance(record, Record):
                report(record.address, os.path.basename(record.name), 0, "refused: " + why)
        if self._upload_deadline is not None:
            self._upload_deadline.cancel()
            self._upload_deadline = None

    def _on_dtp_close(self):
        if self._upload_deadline is not None:
            self._upload_deadline.cancel()
            self._upload_deadline = None
        super()._on_dtp_close()

    def close(self):
        if not self._closed:
            self.forget_append("connection closed")
            self.server.forget(self)
        super().close()

    # --- commands

    def data_path_open(self):
        live = [c for c in (self.data_channel, self._dtp_acceptor, self._dtp_connector) if c is not None]
        return any(not c._closed for c in live)

    def transfer_running(self):
        if self.data_channel is not None and not self.data_channel._closed and self.data_channel.receive:
            return True
        if self._in_dtp_queue is not None and not self.data_path_open():
            self.forget_append("data connection failed")
        return self._in_dtp_queue is not None

    def pre_process_command(self, line, cmd, arg):
        if self._closed or self._closing:
            return  # a deadline has answered already
        if cmd not in ALLOWED and cmd[-4:] == "ABOR":  # after Telnet IP/Synch
            cmd = "ABOR"
        if cmd not in ALLOWED or (cmd == "PWD" and not self.authenticated):
            self.respond("550 %s is not allowed: this account only appends ranking records."
                         % escaped(cmd[:16]))
            return
        if self.authenticated and cmd in TRANSFER_COMMANDS and self.transfer_running():
            report(self.remote_ip, "-", 0, "refused: %s during an upload" % cmd)
            if cmd == "APPE":
                self.respond("450 An upload is running on this connection; wait for its reply.")
            else:
                self.respond("503 An upload is running on this connection; wait for its reply.")
            return
        if cmd == "FEAT":
            self.ftp_FEAT(arg)
            return
        if cmd == "PASV" and self.authenticated and self.socket.family == socket.AF_INET6 \
                and not self.socket.getsockname()[0].startswith("::ffff:"):
            self.respond("501 PASV is for IPv4; use EPSV.")
            return
        if cmd == "APPE" and self.authenticated:
            self.append(arg)
            return
        super().pre_process_command(line, cmd, arg)

    def ftp_FEAT(self, line):
        # Only what this account may do: the extended data connections.
        self.push("211-Features:\r\n EPRT\r\n EPSV\r\n")
        self.respond("211 End")

    def ftp_ABOR(self, line):
        if self.data_channel is not None and self.data_channel.receive:
            self.data_channel.quiet = True
        if self._in_dtp_queue is not None:
            self.forget_append("aborted")
            self._shutdown_connecting_dtp()
            self.respond("226 ABOR command successful; nothing stored.")
            return
        super().ftp_ABOR(line)

    def append(self, remote):
        address = self.remote_ip
        path = posixpath.normpath(posixpath.join("/", remote or ""))
        folder, name = posixpath.split(path)
        match = LOG_NAME.fullmatch(name)
        if folder != REMOTE_FOLDER or not match or match.group(1) not in QUESTION_COUNTS:
            report(address, name, 0, "refused: not a ranking file")
            self.respond("550 Only %s/<question count>.log can be appended to." % REMOTE_FOLDER)
            return
        if not self.data_path_open():
            report(address, name, 0, "refused: no data connection")
            self.respond("425 Open a data connection first (PASV or EPSV).")
            return
        if not self.server.allow_upload(self.address_keys[0]):
            report(address, name, 0, "refused: rate limit")
            self.respond("450 Too many uploads from your address; try again later.")
            return
        record = Record(os.path.join(self.data_folder, name), address)
        self._upload_deadline = self.call_later(self.upload_timeout, self.upload_time_out)
        if self.data_channel is not None:
            self.respond("125 Data connection already open. Transfer starting.")
            self.data_channel.file_obj = record
            self.data_channel.enable_receiving(self._current_type, "APPE")
        else:
            self.respond("150 File status okay. About to open data connection.")
            self._in_dtp_queue = (record, "APPE")

    def forget_pages(self, log_name):
        """Removes the rendered pages the stored record makes stale."""
        if not self.pages_dir:
            return
        for page in (log_name[:-len(".log")] + ".html", "all.html"):
            try:
                os.unlink(os.path.join(self.pages_dir, page))
            except FileNotFoundError:
                pass
            except OSError as err:
                report(self.remote_ip, page, 0, "page not removed: " + os.strerror(err.errno or errno.EIO))


class UploadRate:
    """Appends begun per address in the last minute, with the oldest
    forgotten first: constant work per append however many addresses."""

    def __init__(self, per_minute):
        self.per_minute = per_minute
        self.recent = {}
        self.order = collections.deque()

    def allow(self, key, now=None):
        if self.per_minute <= 0:
            return True
        now = time.monotonic() if now is None else now
        while self.order and now - self.order[0][0] >= 60:
            _, old = self.order.popleft()
            times = self.recent[old]
            times.popleft()
            if not times:
                del self.recent[old]
        times = self.recent.setdefault(key, collections.deque())
        if len(times) >= self.per_minute:
            return False
        times.append(now)
        self.order.append((now, key))
        return True


class PromptLoop(IOLoop):
    """pyftpdlib's loop with calls due at once kept prompt: its poller takes
    a zero time-out for "wait for ever", so a call scheduled with no delay
    (every close schedules one) held back every deadline until some socket
    stirred; a due call now waits a millisecond at most."""

    def poll(self, timeout):
        super().poll(0.001 if timeout == 0 else timeout)


class RankingServer(FTPServer):
    """Counts connections per address and network before the handler is
    made, and refuses early: an address's limit, its network's, then the
    whole service's."""

    def __init__(self, address, handler, max_connections, per_address, per_network, uploads_per_minute):
        super().__init__(address, handler, ioloop=PromptLoop(), backlog=128)
        self.max_cons = 0  # pyftpdlib's own socket count; ours below
        self.max_cons_per_ip = 0
        self.max_connections = max_connections
        self.per_address = per_address
        self.per_network = per_network
        self.connections = 0
        self.held = collections.Counter()
        self.refused = collections.Counter()
        self.rate = UploadRate(uploads_per_minute)
        self.spare = os.open(os.devnull, os.O_RDONLY | os.O_CLOEXEC)
        self.ioloop.call_every(60, self.report_refusals)

    def allow_upload(self, key):
        return self.rate.allow(key)

    def handle_accept(self):
        try:
            sock, addr = self.socket.accept()
        except OSError as err:
            if err.errno in (errno.EMFILE, errno.ENFILE):
                self.refuse_with_spare()
            # EAGAIN, ECONNABORTED, ...: nothing to accept
            return
        self.handle_accepted(sock, addr)

    def refuse_with_spare(self):
        """Out of descriptors (the cap should prevent it): the spare one
        takes the connection, answers and closes it, so that the kernel's
        queue does not fill and the loop does not spin."""
        os.close(self.spare)
        try:
            sock, addr = self.socket.accept()
            self.say_no(sock, addr[0], "the service is full")
        except OSError:
            pass
        finally:
            self.spare = os.open(os.devnull, os.O_RDONLY | os.O_CLOEXEC)

    def say_no(self, sock, ip, why):
        try:
            sock.setblocking(False)
            sock.send(("421 Too many connections (%s); try again later.\r\n" % why).encode())
        except OSError:
            pass
        sock.close()
        self.refused[(ip, why)] += 1

    def report_refusals(self):
        for (ip, why), count in self.refused.items():
            report(ip, "-", 0, "refused %d connection(s) in the last minute: %s" % (count, why))
        self.refused.clear()

    def handle_accepted(self, sock, addr):
        ip = addr[0]
        own, network = address_keys(ip)
        per_address = self.per_address
        if per_address and self.connections * 2 > self.max_connections:
            per_address = 1
        if per_address and self.held[own] >= per_address:
            return self.say_no(sock, ip, "from your address")
        if self.per_network and self.held[network] >= self.per_network:
            return self.say_no(sock, ip, "from your network")
        if self.connections >= self.max_connections:
            return self.say_no(sock, ip, "the service is full")
        handler = None
        try:
            handler = self.handler(sock, self, ioloop=self.ioloop)
            if not handler.connected or handler._closed:
                return
            handler.address_keys = (own, network)
            self.held[own] += 1
            self.held[network] += 1
            self.connections += 1
            handler.handle()
        except Exception:
            log.exception("accepting a connection")
            if handler is not None:
                handler.close()

    def forget(self, handler):
        keys = handler.address_keys
        if keys is None:
            return
        handler.address_keys = None
        self.connections -= 1
        for key in keys:
            self.held[key] -= 1
            if self.held[key] <= 0:
                del self.held[key]


def descriptor_budget():
    """Raises the soft limit of open files to the hard limit; returns how
    many connections the descriptors can hold."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard == resource.RLIM_INFINITY:
        hard = max(soft, 1 << 20) if soft != resource.RLIM_INFINITY else 1 << 20
    if soft == resource.RLIM_INFINITY or soft < hard:
        try:
            resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
            soft = hard
        except (ValueError, OSError):
            pass
    return max(0, (soft - RESERVED_DESCRIPTORS) // 2)


def load_facts(folder):
    """ranking_facts.py, which the build writes from core/RankingFacts.h and
    core/Scoring.h (tools/ranking_facts): from `folder`, else beside this
    program (where the package installs it)."""
    global REMOTE_FOLDER, QUESTION_COUNTS, MAX_UPLOAD
    path = os.path.join(folder or os.path.dirname(os.path.abspath(__file__)), "ranking_facts.py")
    module_spec = importlib.util.spec_from_file_location("ranking_facts", path)
    facts = importlib.util.module_from_spec(module_spec)
    try:
        module_spec.loader.exec_module(facts)
        REMOTE_FOLDER = facts.REMOTE_FOLDER
        QUESTION_COUNTS = frozenset(str(n) for n in facts.QUESTION_COUNTS)
        MAX_UPLOAD = facts.MAX_RECORD_BYTES
        return facts
    except (OSError, SyntaxError, AttributeError) as err:
        sys.exit("ranking_ftpd: cannot read the ranking facts %s (%s); build the project, which writes it "
                 "into its server folder, and give that folder with --facts-dir" % (path, err))


def stop_when_stdin_ends():
    sys.stdin.buffer.read()  # nobody writes; returns when the parent goes away
    os._exit(0)


def port_range(text):
    if not text:
        return None
    try:
        first, last = (int(p) for p in text.split("-"))
    except ValueError:
        raise argparse.ArgumentTypeError("expected FIRST-LAST, e.g. 50000-50099")
    if not 1 <= first <= last <= 65535:
        raise argparse.ArgumentTypeError("expected 1 <= FIRST <= LAST <= 65535")
    return range(first, last + 1)


def seconds(text):
    value = float(text)
    if not 0 < value <= 86400:
        raise argparse.ArgumentTypeError("expected seconds above 0")
    return value


def main():
    parser = argparse.ArgumentParser(
        description="Nirvelle ranking upload service (append-only FTP).",
        epilog="Configuration keys of the package: FTP_ADDRESS=--host, FTP_PORT=--port, "
               "PASSIVE_PORTS=--passive-ports, MASQUERADE_ADDRESS=--masquerade, "
               "CONNECTIONS_PER_ADDRESS=--connections-per-address, UPLOADS_PER_MINUTE=--uploads-per-minute, "
               "FILE_CAP=--file-cap, LOGIN_TIMEOUT=--login-timeout, SESSION_TIMEOUT=--session-timeout, "
               "DATA_TIMEOUT=--data-timeout, UPLOAD_TIMEOUT=--upload-timeout, "
               "MAX_CONNECTIONS=--max-connections.",
        formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("data", help="the ranking folder, where <count>.log live")
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (:: for IPv6 and IPv4)")
    parser.add_argument("--port", type=int, default=21, help="port; 0 picks a free one")
    parser.add_argument("--user", default="", help="the account's name (empty: the game's login)")
    parser.add_argument("--password", default="", help="the account's password (empty: the game's login)")
    parser.add_argument("--uploads-per-minute", type=int, default=10,
                        help="appends begun per address in 60 s; 0: no limit")
    parser.add_argument("--connections-per-address", type=int, default=4,
                        help="connections at a time per address (IPv6: per /64); 0: no limit")
    parser.add_argument("--connections-per-network", type=int, default=32,
                        help="connections at a time per IPv4 /24 or IPv6 /48; 0: no limit")
    parser.add_argument("--max-connections", type=int, default=0,
                        help="connections at a time in all; 0: as many as the open-file limit allows")
    parser.add_argument("--file-cap", type=int, default=32 * 1024 * 1024,
                        help="bytes a ranking file may grow to")
    parser.add_argument("--login-timeout", type=seconds, default=15.0, help="seconds from connect to login")
    parser.add_argument("--session-timeout", type=seconds, default=120.0,
                        help="seconds a connection may last in all")
    parser.add_argument("--data-timeout", type=seconds, default=15.0,
                        help="seconds a data connection may stall, and the wait for it after PASV/EPSV")
    parser.add_argument("--upload-timeout", type=seconds, default=30.0,
                        help="seconds from APPE to the end of its data")
    parser.add_argument("--passive-ports", type=port_range, default=None, metavar="FIRST-LAST",
                        help="passive data ports; empty: any the kernel picks")
    parser.add_argument("--masquerade", default="", help="address announced in PASV replies (behind NAT)")
    parser.add_argument("--pages-dir", default="",
                        help="folder of rendered pages: <count>.html and all.html removed on each append")
    parser.add_argument("--facts-dir", default="",
                        help="folder of ranking_facts.py (written by the build); default: this program's")
    parser.add_argument("--stop-with-stdin", action="store_true", help="end when stdin ends")
    args = parser.parse_args()
    facts = load_facts(args.facts_dir)

    handler = logging.StreamHandler(sys.stderr)
    handler.setFormatter(OneLineFormatter("%(levelname)s %(message)s"))
    logging.basicConfig(level=logging.WARNING, handlers=[handler])
    data = os.path.abspath(args.data)
    if not os.path.isdir(data):
        sys.exit("ranking_ftpd: %s is not a folder" % data)

    possible = descriptor_budget()
    if args.max_connections < 0 or args.max_connections > possible:
        sys.exit("ranking_ftpd: --max-connections %d is more than the open-file limit allows (%d); "
                 "raise LimitNOFILE or lower it" % (args.max_connections, possible))
    max_connections = args.max_connections or possible
    if max_connections < 1:
        sys.exit("ranking_ftpd: the open-file limit leaves no room for connections")

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user or facts.LOGIN_USER, args.password or facts.LOGIN_PASSWORD, data, perm="a")
    handler = type("Handler", (RankingHandler,), {})
    handler.authorizer = authorizer
    handler.data_folder = data
    handler.pages_dir = os.path.abspath(args.pages_dir) if args.pages_dir else None
    handler.file_cap = args.file_cap
    handler.login_timeout = args.login_timeout
    handler.session_timeout = args.session_timeout
    handler.data_timeout = args.data_timeout
    handler.upload_timeout = args.upload_timeout
    handler.passive_ports = args.passive_ports
    if args.masquerade:
        handler.masquerade_address = args.masquerade

    server = RankingServer((args.host, args.port), handler, max_connections,
                           max(0, args.connections_per_address), max(0, args.connections_per_network),
                           args.uploads_per_minute)
    print(server.address[1], flush=True)
    log.warning("serving %s on %s port %d, at most %d connections", data, args.host, server.address[1],
                max_connections)

    if args.stop_with_stdin:
        threading.Thread(target=stop_when_stdin_ends, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()

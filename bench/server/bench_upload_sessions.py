#!/usr/bin/python3
"""Players sending records: our upload service against pyftpdlib's stock server.

Usage (./nirvelle bench runs it through build-bench/bench/bench_upload_sessions):
    /usr/bin/python3 bench/server/bench_upload_sessions.py --facts-dir BUILD/server
        [--clients 20] [--seconds 10] [--rounds 5]

20 clients each do what the game does to send a record, over and over:
connect, log in, TYPE A, PASV, APPE of one record over the passive data
connection, QUIT. Against three servers, in the same run, in rounds taking
turns (which goes first rotates) adding up to --seconds each:
  - ours: server/ranking_ftpd.py with its default limits, all on;
  - stock: pyftpdlib's FTPHandler with a plain DummyAuthorizer, full
    permissions on a scratch folder, nothing else;
  - prompt: the same stock server on our repaired event loop (pyftpdlib's
    loop idles until the next socket event whenever a call is due at once,
    which every close schedules; under a steady load that costs little, but
    it is a difference besides the rules): against this one the ratio shows
    what our rules alone cost.
Many short rounds, so that the load of other programs on this machine falls
on all three alike; the servers' processor time per session is printed too.
All are one single-threaded process on the same library, logging at WARNING
(ours still writes its one line per upload), kernel-chosen passive ports.

Every session comes from a loopback address of its own (127.16.0.0 and up),
as players on the internet do, so our per-address limits (4 connections,
10 uploads a minute, 32 connections a /24) stay at their defaults and never
refuse an honest session here.

Prints sessions per second of each and the goal line (ours >= 0.8 x stock),
the servers' processor time per session, and then checks each log: every
record acknowledged with 226 is there exactly once, whole, and nothing else.
"""

import argparse
import collections
import multiprocessing
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
GOAL = 0.8

# pyftpdlib without our rules: the library's own handler, as its manual
# shows it, logging as ours does. With "prompt" as its fifth argument it runs
# on our repaired loop (PromptLoop in ranking_ftpd.py: the stock loop idles
# until the next socket event whenever a call is due at once, which every
# close schedules), so that the comparison shows what the rules cost.
STOCK_SERVER = r'''
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.WARNING)
authorizer = DummyAuthorizer()
authorizer.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
loop = None
if sys.argv[4] == "prompt":
    sys.path.insert(0, sys.argv[5])
    from ranking_ftpd import PromptLoop
    loop = PromptLoop()
server = FTPServer(("127.0.0.1", 0), handler, ioloop=loop)
print(server.address[1], flush=True)
server.serve_forever(handle_exit=False)
'''


class Session:
    """One player's send on blocking sockets; raises on anything unexpected."""

    def __init__(self, port, source):
        self.port, self.source = port, source

    def run(self, facts, record, name):
        control = socket.socket()
        control.settimeout(30)
        try:
            control.bind((self.source, 0))
            control.connect(("127.0.0.1", self.port))
            control.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.control, self.pending = control, b""
            self.expect("220")
            self.command("USER " + facts.LOGIN_USER, "331")
            self.command("PASS " + facts.LOGIN_PASSWORD, "230")
            self.command("TYPE A", "200")
            reply = self.command("PASV", "227")
            numbers = reply[reply.index(b"(") + 1:reply.index(b")")].split(b",")
            data = socket.socket()
            data.settimeout(30)
            try:
                data.bind((self.source, 0))
                data.connect(("127.0.0.1", int(numbers[4]) * 256 + int(numbers[5])))
                self.command("APPE %s/%s" % (facts.REMOTE_FOLDER, name), "1")
                data.sendall(record)
            finally:
                data.close()
            self.expect("226")
            self.command("QUIT", "221")
        finally:
            control.close()

    def command(self, line, code):
        self.control.sendall(line.encode() + b"\r\n")
        return self.expect(code)

    def expect(self, code):
        while True:
            lf = self.pending.find(b"\n")
            if lf >= 0:
                line, self.pending = self.pending[:lf + 1], self.pending[lf + 1:]
                if line[3:4] == b" ":
                    if not line.startswith(code.encode()):
                        raise RuntimeError(line.decode("ascii", "replace").strip())
                    return line
                continue
            chunk = self.control.recv(4096)
            if not chunk:
                raise RuntimeError("connection closed")
            self.pending += chunk


def load_facts(folder):
    sys.path.insert(0, folder)
    try:
        import ranking_facts
    except ImportError:
        sys.exit("bench_upload_sessions: no ranking_facts.py in %s; build the project first" % folder)
    return ranking_facts


def client_process(args):
    """Runs `threads` clients for `seconds`; the records acknowledged and the
    failures."""
    port, facts_dir, first_client, threads, seconds, tag, first_session = args
    facts = load_facts(facts_dir)
    stored, failures = [], collections.Counter()
    lock = threading.Lock()
    start = threading.Barrier(threads)

    def client(number):
        mine, failed = [], collections.Counter()
        start.wait()
        end = time.monotonic() + seconds
        n = first_session
        while time.monotonic() < end:
            n += 1
            # A source address of its own: 127.<16+client>.<n div 250>.<1 + n mod 250>.
            source = "127.%d.%d.%d" % (16 + number, (n // 250) % 256, 1 + n % 250)
            record = ("1000*05:00`00\t30\t3\t%s-c%d-%d\t0\t0\tsession bench\r\n" % (tag, number, n)).encode()
            try:
                Session(port, source).run(facts, record, "50.log")
                mine.append(record)
            except (OSError, RuntimeError) as err:
                failed[str(err)[:80]] += 1
        with lock:
            stored.extend(mine)
            failures.update(failed)

    workers = [threading.Thread(target=client, args=(first_client + k,)) for k in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return stored, failures


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Server:
    def __init__(self, name, command, folder):
        self.name, self.folder = name, folder
        self.err = open(os.path.join(folder, "stderr"), "wb")
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err)
        line = self.process.stdout.readline()
        if not line.strip().isdigit():
            sys.exit("bench_upload_sessions: the %s server did not start" % name)
        self.port = int(line)
        self.sessions, self.seconds, self.cpu = 0, 0.0, 0.0
        self.stored, self.failures = [], collections.Counter()

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.err.close()


def run_round(server, pool, clients, processes, seconds, facts_dir, tag, first_session):
    per = clients // processes
    jobs = [(server.port, facts_dir, p * per, per + (clients % processes if p == processes - 1 else 0),
             seconds, tag, first_session) for p in range(processes)]
    cpu = cpu_seconds(server.process.pid)
    start = time.monotonic()
    results = pool.map(client_process, jobs)
    server.seconds += time.monotonic() - start
    server.cpu += cpu_seconds(server.process.pid) - cpu
    for stored, failures in results:
        server.stored.extend(stored)
        server.sessions += len(stored)
        server.failures.update(failures)


def check_log(path, stored, normalise):
    """(lines in the log, missing, more than once, lines nobody sent)."""
    with open(path, "rb") as f:
        text = f.read()
    lines = collections.Counter(text.split(b"\n")[:-1]) if text.endswith(b"\n") else collections.Counter(
        text.split(b"\n"))
    expected = collections.Counter(normalise(r)[:-1] for r in stored)
    missing = sum(1 for r in expected if r not in lines)
    doubled = sum(1 for r in expected if lines.get(r, 0) > 1)
    strangers = sum(n for line, n in lines.items() if line not in expected)
    return sum(lines.values()), missing, doubled, strangers + (0 if text.endswith(b"\n") or not text else 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--facts-dir", required=True, help="the build's server folder (ranking_facts.py)")
    parser.add_argument("--clients", type=int, default=20)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    facts = load_facts(args.facts_dir)

    with tempfile.TemporaryDirectory(prefix="bench-upload-") as scratch:
        ours_dir = os.path.join(scratch, "ours")
        os.makedirs(os.path.join(ours_dir, "logs"))
        ours = Server("ours", ["/usr/bin/python3", os.path.join(SOURCE, "server", "ranking_ftpd.py"),
                               os.path.join(ours_dir, "logs"), "--port", "0", "--facts-dir", args.facts_dir],
                      ours_dir)
        servers = [ours]
        for name in ("stock", "prompt"):
            folder = os.path.join(scratch, name)
            os.makedirs(os.path.join(folder, "root") + facts.REMOTE_FOLDER)
            servers.append(Server(name, ["/usr/bin/python3", "-c", STOCK_SERVER, os.path.join(folder, "root"),
                                         facts.LOGIN_USER, facts.LOGIN_PASSWORD, name,
                                         os.path.join(SOURCE, "server")], folder))
        processes = max(1, min(args.clients, 2))
        try:
            with multiprocessing.get_context("fork").Pool(processes) as pool:
                per_round = args.seconds / args.rounds
                for round_ in range(args.rounds):
                    for k in range(len(servers)):
                        server = servers[(round_ + k) % len(servers)]
                        # Each round's sessions take addresses no earlier round used
                        # (64,000 a client: rounds of up to 3,000 sessions a client).
                        run_round(server, pool, args.clients, processes, per_round, args.facts_dir,
                                  "%s%d" % (server.name, round_), round_ * 64000 // args.rounds)
        finally:
            for server in servers:
                server.stop()

        print("%d clients, each: connect, login, TYPE A, PASV, APPE of one record, QUIT; on loopback, "
              "every session from a loopback address of its own (our per-address limits at their defaults); "
              "%g s per server in %d rounds taking turns" % (args.clients, args.seconds, args.rounds))
        rates = {}
        for server in servers:
            rates[server.name] = server.sessions / server.seconds
            print("  %-6s %6d sessions in %.1f s = %7.1f sessions/s; server processor %.3f ms a session; "
                  "%d failed%s" % (server.name, server.sessions, server.seconds, rates[server.name],
                                   1000 * server.cpu / max(1, server.sessions), sum(server.failures.values()),
                                   (" " + str(dict(server.failures.most_common(3)))) if server.failures else ""))
        for name, what in (("stock", "stock pyftpdlib"),
                           ("prompt", "stock pyftpdlib on the same repaired loop (what our rules cost)")):
            ratio = rates["ours"] / rates[name] if rates[name] else 0.0
            print("sessions per second: ours %.1f vs %s %.1f = %.2f (goal \u2265 %.1f) %s"
                  % (rates["ours"], what, rates[name], ratio, GOAL, "met" if ratio >= GOAL else "NOT met"))
        faults = 0
        for server in servers:
            if server is ours:
                path, normalise = os.path.join(ours_dir, "logs", "50.log"), (lambda r: r)
            else:  # the stock server turns CR LF into LF under TYPE A
                path = os.path.join(server.folder, "root") + facts.REMOTE_FOLDER + "/50.log"
                normalise = (lambda r: r.replace(b"\r\n", b"\n"))
            lines, missing, doubled, strangers = check_log(path, server.stored, normalise)
            bad = missing + doubled + strangers
            faults += bad if server is ours else 0
            print("  %s log: %d lines for %d acknowledged records; %d missing, %d more than once, %d not sent "
                  "or not whole: %s" % (server.name, lines, len(server.stored), missing, doubled, strangers,
                                        "every record exactly once, whole" if not bad else "FAULT"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

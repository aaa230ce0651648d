#!/usr/bin/python3
"""The upload service's limits, driven over loopback as outsiders would.

Loopback addresses such as 127.1.2.1 stand for different internet hosts (the
client binds its source address); every wait has a deadline and ends as soon
as what it waits for has happened.
"""

import contextlib
import os
import resource
import select
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE = os.path.join(HERE, "..", "..", "server", "ranking_ftpd.py")
# ranking_facts.py, which the build writes from core/ (CTest says where).
FACTS_DIR = os.environ.get("NIRVELLE_RANKING_FACTS_DIR", os.path.join(HERE, "..", "..", "build", "server"))
sys.path.insert(0, FACTS_DIR)
import ranking_facts  # noqa: E402

FOLDER = ranking_facts.REMOTE_FOLDER
USER, PASSWORD = ranking_facts.LOGIN_USER, ranking_facts.LOGIN_PASSWORD
LIMIT = ranking_facts.MAX_RECORD_BYTES
RECORD = b"1200*01:23`45\t48\t12\thana\t0\t0\t\r\n"
WAIT = 10  # seconds any reply may take before a test gives up


def setUpModule():
    # Hundreds of client sockets in this process.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, 4096)), hard))


class Service:
    """server/ranking_ftpd.py on a free loopback port, in a folder of its own."""

    def __init__(self, *options, host="127.0.0.1", open_files=None):
        self._temp = tempfile.TemporaryDirectory()
        self.folder = self._temp.name
        self.data = os.path.join(self.folder, "logs")
        os.mkdir(self.data)
        self.host = host
        self._err = open(os.path.join(self.folder, "stderr"), "w+b")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", SERVICE, self.data, "--host", host, "--port", "0", "--stop-with-stdin",
             "--facts-dir", FACTS_DIR]
            + list(options), stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._err,
            preexec_fn=(lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (open_files, open_files)))
            if open_files else None)
        line = self.process.stdout.readline()
        if not line.strip().isdigit():
            self.process.wait(WAIT)
            said = self.errors()
            self.stop()
            raise RuntimeError("the upload service did not start: %r %r" % (line, said))
        self.port = int(line)

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self._err.close()
        self._temp.cleanup()

    def errors(self):
        with open(self._err.name, "rb") as f:
            return f.read()

    def events(self):
        """The event lines ("ADDRESS FILE BYTES what"), start-up line left out."""
        return [line for line in self.errors().split(b"\n")
                if line and not line.startswith(b"WARNING serving")]

    def log(self, count=50):
        path = os.path.join(self.data, "%d.log" % count)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def client(self, source="127.0.0.1", **kwargs):
        return Client(self.port, source=source, host=self.host, **kwargs)

    def alive(self):
        """Answers a newcomer at once (nothing blocks the loop)."""
        with self.client(source=("127.9.9.9" if ":" not in self.host else None)) as c:
            return c.command("NOOP").startswith("200")


class Client:
    """A minimal FTP client on a blocking socket, from a chosen source address."""

    def __init__(self, port, source="127.0.0.1", host="127.0.0.1", greet=True):
        family = socket.AF_INET6 if ":" in host else socket.AF_INET
        self.host, self.source, self.family = host, source, family
        self.sock = socket.socket(family, socket.SOCK_STREAM)
        self.sock.settimeout(WAIT)
        if source:
            self.sock.bind((source, 0))
        self.sock.connect((host, port))
        self.pending = b""
        self.greeting = self.reply() if greet else None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.sock.close()

    def send(self, line):
        if isinstance(line, str):
            line = line.encode("utf-8")
        self.sock.sendall(line + b"\r\n")

    def reply(self):
        """The reply's last line (a multi-line reply's lines before it are kept
        in self.lines); "" when the connection closed first."""
        self.lines = []
        while True:
            lf = self.pending.find(b"\n")
            if lf >= 0:
                line, self.pending = self.pending[:lf + 1], self.pending[lf + 1:]
                text = line.decode("utf-8", "replace").rstrip("\r\n")
                self.lines.append(text)
                if len(text) >= 4 and text[:3].isdigit() and text[3] == " ":
                    return text
                continue
            chunk = self.sock.recv(4096)
            if not chunk:
                return ""
            self.pending += chunk

    def command(self, line):
        self.send(line)
        return self.reply()

    def closed(self):
        """True when the server has closed the connection (read to its end)."""
        try:
            while self.sock.recv(4096):
                pass
            return True
        except ConnectionResetError:
            return True

    def login(self):
        assert self.command("USER " + USER).startswith("331")
        reply = self.command("PASS " + PASSWORD)
        assert reply.startswith("230"), reply
        return self

    def passive(self):
        """PASV (EPSV over IPv6); the port, or the refusal."""
        if self.family == socket.AF_INET6:
            reply = self.command("EPSV")
            if not reply.startswith("229"):
                return reply
            return int(reply.split("|||")[1].split("|")[0])
        reply = self.command("PASV")
        if not reply.startswith("227"):
            return reply
        numbers = reply[reply.index("(") + 1:reply.index(")")].split(",")
        return int(numbers[4]) * 256 + int(numbers[5])

    def data(self, port):
        sock = socket.socket(self.family, socket.SOCK_STREAM)
        sock.settimeout(WAIT)
        if self.source:
            sock.bind((self.source, 0))
        sock.connect((self.host, port))
        return sock

    def start_append(self, name=b"50.log"):
        """PASV, the data connection, APPE; (data socket, reply to APPE)."""
        port = self.passive()
        assert isinstance(port, int), port
        data = self.data(port)
        if isinstance(name, str):
            name = name.encode("utf-8")
        return data, self.command(b"APPE " + FOLDER.encode() + b"/" + name)

    def append(self, record, name="50.log"):
        data, reply = self.start_append(name)
        if not reply.startswith("1"):
            data.close()
            return reply
        data.sendall(record)
        data.close()
        return self.reply()


def within(seconds, condition, step=0.02):
    """Polls `condition` until it holds or `seconds` have passed."""
    end = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= end:
            return False
        time.sleep(step)


def free_port_range(length):
    """The first of `length` consecutive free loopback ports."""
    for _ in range(200):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            first = s.getsockname()[1]
        if first + length > 65535:
            continue
        ok = True
        for port in range(first, first + length):
            with socket.socket() as s:
                try:
                    s.bind(("127.0.0.1", port))
                except OSError:
                    ok = False
                    break
        if ok:
            return first
    raise RuntimeError("no free port range")


class ServiceTest(unittest.TestCase):
    def service(self, *options, **kwargs):
        service = Service(*options, **kwargs)
        self.addCleanup(service.stop)
        return service

    def assertOneLineEvents(self, service):
        errors = service.errors()
        self.assertFalse(any(b < 0x20 and b != 0x0A or b >= 0x7F for b in errors),
                         "raw control or non-ASCII bytes in the log: %r" % errors)


class Names(ServiceTest):
    def test_only_whole_ranking_names_are_taken(self):
        cases = [
            # (name as sent, stored, what the log shows of it)
            (b"50.log", True, b"50.log"),
            (b"50.log\n", False, b"50.log\\x0a"),
            (b"50.log\r", False, b"50.log\\x0d"),
            (b"50.log\x00", False, b"50.log\\x00"),
            (b"50.log ", False, b"50.log\\x20"),
            (b"50.log\x1b[2J", False, b"50.log\\x1b[2J"),
            (b"50.log.bak", False, b"50.log.bak"),
            (b"050.log", False, b"050.log"),
            (b"55.log", False, b"55.log"),
            (b"\xef\xbc\x95\xef\xbc\x90.log", False, b"\\xef\\xbc\\x95\\xef\\xbc\\x90.log"),  # full-width digits
            (b"../ranking/50.log x 0 stored", False, b"50.log\\x20x\\x200\\x20stored"),
        ]
        service = self.service("--uploads-per-minute", "0")
        with service.client() as c:
            c.login()
            for name, stored, shown in cases:
                with self.subTest(name=name):
                    before = service.events()
                    reply = c.append(RECORD, name)
                    after = service.events()
                    self.assertEqual(reply.startswith("226"), stored, reply)
                    self.assertEqual(len(after), len(before) + 1, after[len(before):])
                    self.assertIn(b" " + shown + b" ", after[-1])
            for count in ranking_facts.QUESTION_COUNTS:
                with self.subTest(count=count):
                    self.assertTrue(c.append(RECORD, "%d.log" % count).startswith("226"), c.lines)
        self.assertEqual(sorted(os.listdir(service.data)),
                         sorted("%d.log" % n for n in ranking_facts.QUESTION_COUNTS))
        self.assertEqual(service.log(50), RECORD * 2)
        self.assertOneLineEvents(service)

    def test_commands_are_escaped_in_replies_and_log(self):
        service = self.service()
        with service.client() as c:
            c.login()
            reply = c.command(b"X\x1b]0;owned\x07\nY")
            self.assertTrue(reply.startswith("550 X\\x1b]0;OWNED\\x07\\x0aY"), reply)
            self.assertTrue(c.command("NOOP").startswith("200"))
        self.assertOneLineEvents(service)


class Records(ServiceTest):
    def test_one_upload_is_one_record(self):
        longest = b"9" * (LIMIT - 1) + b"\n"
        cases = [
            # (upload, stored, words of the refusal)
            (RECORD, True, ""),
            (RECORD.replace(b"\r\n", b"\n"), True, ""),
            (b"a lone \r inside\r\n", True, ""),
            (longest, True, ""),
            (b"9" + longest, False, "more than %d bytes" % LIMIT),
            (RECORD * 2, False, "one record"),
            (b"\n" + RECORD, False, "one record"),
            (RECORD[:-2], False, "line end"),
            (RECORD + b"tail", False, "line end"),
            (b"", False, "line end"),
            (b"x" * 100000, False, "more than %d bytes" % LIMIT),
        ]
        service = self.service("--uploads-per-minute", "0")
        expected = b""
        with service.client() as c:
            c.login()
            for upload, stored, words in cases:
                with self.subTest(upload=upload[:40], size=len(upload)):
                    reply = c.append(upload)
                    if stored:
                        self.assertTrue(reply.startswith("226"), reply)
                        expected += upload
                    else:
                        self.assertTrue(reply.startswith("552") and words in reply, reply)
                    self.assertEqual(service.log(50) or b"", expected)

    def test_feat_lists_only_what_the_account_may_do(self):
        service = self.service()
        with service.client() as c:
            for stage in ("before login", "logged in"):
                with self.subTest(stage=stage):
                    if stage == "logged in":
                        c.login()
                    self.assertTrue(c.command("FEAT").startswith("211"))
                    self.assertEqual(sorted(line.strip() for line in c.lines[1:-1]), ["EPRT", "EPSV"])

    def test_a_log_that_is_not_a_regular_file_is_refused_at_once(self):
        service = self.service("--uploads-per-minute", "0")
        os.mkfifo(os.path.join(service.data, "50.log"))
        os.mkdir(os.path.join(service.data, "60.log"))
        reader = os.open(os.path.join(service.data, "50.log"), os.O_RDONLY | os.O_NONBLOCK)
        cases = [
            ("FIFO with a reader", "50.log"),
            ("folder", "60.log"),
            ("FIFO without a reader", "50.log"),
        ]
        with service.client() as c:
            c.login()
            for what, name in cases:
                with self.subTest(what=what):
                    if what == "FIFO without a reader":
                        os.close(reader)
                    reply = c.append(RECORD, name)
                    self.assertTrue(reply.startswith("451") and "not a regular file" in reply, reply)
                    self.assertTrue(service.alive())
        self.assertTrue(stat.S_ISFIFO(os.stat(os.path.join(service.data, "50.log")).st_mode))

    def test_pages_of_the_count_are_removed_before_the_reply(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        pages = folder.name
        for name in ("50.html", "all.html", "60.html"):
            open(os.path.join(pages, name), "w").close()
        service = self.service("--pages-dir", pages)
        with service.client() as c:
            c.login()
            self.assertTrue(c.append(RECORD).startswith("226"))
            self.assertEqual(sorted(os.listdir(pages)), ["60.html"])
            # A page that cannot be removed (here a folder) is logged; the
            # record is stored all the same.
            os.remove(os.path.join(pages, "60.html"))
            os.mkdir(os.path.join(pages, "60.html"))
            open(os.path.join(pages, "60.html", "x"), "w").close()
            self.assertTrue(c.append(RECORD, "60.log").startswith("226"))
            self.assertEqual(service.log(60), RECORD)
        self.assertIn(b"60.html 0 page not removed", service.errors())


class Transfers(ServiceTest):
    def test_a_running_upload_is_kept_or_dropped_whole(self):
        cases = [
            # (what the client does halfway, stored)
            ("APPE", True),
            ("PASV", True),
            ("EPSV", True),
            ("PORT 127,0,0,1,200,1", True),
            ("ABOR", False),
            ("USER " + USER, False),
            ("disconnect", False),
        ]
        for action, stored in cases:
            with self.subTest(action=action):
                service = self.service()
                c = service.client().login()
                data, reply = c.start_append()
                self.assertTrue(reply.startswith("1"), reply)
                data.sendall(RECORD[:10])
                if stored:
                    refusal = c.command(action)
                    self.assertTrue(refusal[:3] in ("450", "503"), refusal)
                    data.sendall(RECORD[10:])
                    data.close()
                    final = c.reply()
                    self.assertTrue(final.startswith("226"), final)
                elif action == "disconnect":
                    c.close()
                    data.close()
                    # Dropped as aborted, or as a record without its line end when
                    # the data connection's end is seen first.
                    self.assertTrue(within(WAIT, lambda: b"50.log 0 refused" in service.errors()))
                else:
                    c.send(action)
                    data.close()
                    c.send("NOOP")
                    while not c.reply().startswith("200"):
                        pass
                c.close()
                self.assertEqual(service.log(50) or b"", RECORD if stored else b"")


    def test_bytes_sent_before_the_append_wait_for_it(self):
        cases = [
            # (what the client sends on the data connection before APPE, stored)
            (RECORD, RECORD),
            (b"", None),  # a client that hung up: 425, or 552 if the end is seen after the APPE
        ]
        for early, stored in cases:
            with self.subTest(early=early):
                service = self.service()
                with service.client().login() as c:
                    data = c.data(c.passive())
                    data.sendall(early)
                    data.close()
                    self.assertTrue(c.command("NOOP").startswith("200"))
                    answer = c.command("APPE %s/50.log" % FOLDER)
                    if answer.startswith("1"):
                        answer = c.reply()
                    self.assertEqual(answer.startswith("226"), stored is not None, answer)
                self.assertEqual(service.log(50), stored)


class PassiveRange(ServiceTest):
    def test_a_full_range_answers_425_never_a_port_outside(self):
        first = free_port_range(3)
        taken = socket.socket()  # another program holds one port of the range
        taken.bind(("127.0.0.1", first + 1))
        taken.listen(1)
        self.addCleanup(taken.close)
        service = self.service("--passive-ports", "%d-%d" % (first, first + 2))
        inside = {first, first + 2}
        a = service.client(source="127.1.0.1").login()
        b = service.client(source="127.1.1.1").login()
        c = service.client(source="127.1.2.1").login()
        for client in (a, b, c):
            self.addCleanup(client.close)
        ports = [a.passive(), b.passive()]
        self.assertEqual(set(ports), inside)
        for command in ("PASV", "EPSV"):
            with self.subTest(command=command):
                self.assertTrue(c.command(command).startswith("425"), c.lines)
        # One listener per connection: a second PASV gives the first up.
        again = a.passive()
        self.assertIn(again, inside)
        self.assertTrue(c.passive() in inside or c.lines[-1].startswith("425"))
        self.assertTrue(service.alive())
        self.assertIn(b"passive range full", service.errors())


class Deadlines(ServiceTest):
    def test_connections_past_their_deadline_are_closed_with_a_reply(self):
        service = self.service("--login-timeout", "1", "--session-timeout", "6", "--data-timeout", "2",
                               "--upload-timeout", "3", "--uploads-per-minute", "0")

        def idle(c):
            return c.reply()

        def keeps_talking(c):
            c.login()
            end = time.monotonic() + WAIT
            while time.monotonic() < end:
                reply = c.command("NOOP")
                if not reply.startswith("200"):
                    return reply
                if select.select([c.sock], [], [], 0.2)[0]:  # a NOOP each 0.2 s
                    return c.reply()
            return "still open"

        def stalled_upload(c):
            data, reply = c.login().start_append()
            assert reply.startswith("1"), reply
            reply = c.reply()
            data.close()
            return reply

        def slow_upload(c):
            data, reply = c.login().start_append()
            assert reply.startswith("1"), reply
            for byte in RECORD:
                data.sendall(bytes([byte]))
                ready = select.select([c.sock], [], [], 0.4)[0]  # a byte each 0.4 s, under the stall time
                if ready:
                    break
            reply = c.reply()
            data.close()
            return reply

        def no_data_connection(c):
            c.login()
            assert c.command("PASV").startswith("227")
            assert c.command("APPE %s/50.log" % FOLDER).startswith("150")
            return c.reply()

        cases = [
            # (client, reply words)
            (idle, "421 Login time-out"),
            (keeps_talking, "421 Session time-out"),
            (stalled_upload, "426 No data"),
            (slow_upload, "426 Upload took longer"),
            (no_data_connection, "425 No data connection"),
        ]
        for behave, words in cases:
            with self.subTest(client=behave.__name__):
                with service.client() as c:
                    reply = behave(c)
                    self.assertTrue(reply.startswith(words), reply)
                    if words.startswith("421"):
                        self.assertTrue(c.closed())
                    else:
                        noop = c.command("NOOP")
                        self.assertTrue(noop.startswith("200"), (noop, c.lines))
        self.assertIsNone(service.log(50))


class Floods(ServiceTest):
    def test_idle_and_slow_clients_do_not_keep_an_honest_player_out(self):
        service = self.service("--login-timeout", "4", "--data-timeout", "1", "--upload-timeout", "3")
        held, refused = [], 0
        with contextlib.ExitStack() as stack:
            # 300 idle connections, four from each of 75 addresses in
            # networks of their own, and each address trying a fifth; 40
            # addresses of one network, two connections each.
            sources = ["127.1.%d.1" % n for n in range(75) for _ in range(5)]
            sources += ["127.2.0.%d" % (n + 1) for n in range(40) for _ in range(2)]
            for source in sources:
                c = stack.enter_context(service.client(source=source))
                if c.greeting.startswith("220"):
                    held.append(c)
                else:
                    self.assertTrue(c.greeting.startswith("421"), c.greeting)
                    refused += 1
            self.assertEqual(len(held), 300 + 32)
            # Slow uploads from more addresses.
            slow = []
            for n in range(5):
                c = stack.enter_context(service.client(source="127.3.%d.1" % n))
                data, reply = c.login().start_append()
                self.assertTrue(reply.startswith("1"), reply)
                data.sendall(b"1")
                stack.callback(data.close)
                slow.append(c)

            start = time.monotonic()
            with service.client(source="127.4.0.1") as honest:
                honest.login()
                self.assertTrue(honest.append(RECORD).startswith("226"))
            self.assertLess(time.monotonic() - start, 5)

            # The idle ones go at their login deadline, the slow ones at
            # the upload deadline; each hears why.
            for c in held:
                self.assertTrue(c.reply().startswith("421 Login time-out"), (c.lines, c.sock.getsockname(), held.index(c)))
            for c in slow:
                self.assertTrue(c.reply().startswith("426"), c.lines)
        self.assertEqual(service.log(50), RECORD)
        self.assertTrue(refused > 0)

    def test_a_few_addresses_never_fill_the_service(self):
        service = self.service("--max-connections", "20", "--connections-per-address", "4")
        with contextlib.ExitStack() as stack:
            greetings = {}
            for n in range(5):
                for _ in range(10):
                    c = stack.enter_context(service.client(source="127.5.%d.1" % n))
                    greetings.setdefault(n, []).append(c.greeting[:3])
            held = sum(g.count("220") for g in greetings.values())
            self.assertLessEqual(held, 13)  # past half of 20, one connection per address
            self.assertEqual(greetings[0].count("220"), 4)
            for n in range(6):
                with self.subTest(newcomer=n):
                    c = stack.enter_context(service.client(source="127.6.%d.1" % n))
                    self.assertTrue(c.greeting.startswith("220"), c.greeting)


    def test_the_connection_cap_follows_the_open_file_limit(self):
        # 100 descriptors: 64 kept back, two a connection: 18 connections.
        service = self.service("--connections-per-address", "0", "--connections-per-network", "0",
                               open_files=100)
        with contextlib.ExitStack() as stack:
            greetings = [stack.enter_context(service.client(source="127.7.%d.1" % n)).greeting for n in range(20)]
            self.assertEqual([g[:3] for g in greetings], ["220"] * 18 + ["421"] * 2)
            self.assertIn("the service is full", greetings[-1])
        with self.assertRaises(RuntimeError) as refused:
            Service("--max-connections", "19", open_files=100)
        self.assertIn(b"more than the open-file limit allows (18)", str(refused.exception).encode())

    def test_addresses_count_by_host_and_network(self):
        sys.path.insert(0, os.path.dirname(SERVICE))
        from ranking_ftpd import address_keys
        cases = [
            # (address, same host as, same network as)
            ("192.0.2.7", "192.0.2.7", "192.0.2.200"),
            ("::ffff:192.0.2.7", "192.0.2.7", "192.0.2.1"),
            ("2001:db8:1:2:aaaa::1", "2001:db8:1:2:ffff::9", "2001:db8:1:ff00::1"),
        ]
        for address, host, network in cases:
            with self.subTest(address=address):
                own, net = address_keys(address)
                self.assertEqual(own, address_keys(host)[0])
                self.assertEqual(net, address_keys(network)[1])
                self.assertNotEqual(own, address_keys(network)[0])
        self.assertNotEqual(address_keys("2001:db8:1:2::1")[1], address_keys("2001:db8:2:2::1")[1])


class IPv6(ServiceTest):
    def setUp(self):
        try:
            with socket.socket(socket.AF_INET6) as s:
                s.bind(("::1", 0))
        except OSError:
            self.skipTest("no IPv6 loopback here")

    def test_epsv_over_ipv6(self):
        service = self.service("--uploads-per-minute", "0", host="::1")
        with Client(service.port, source=None, host="::1") as c:
            c.login()
            self.assertTrue(c.append(RECORD).startswith("226"), c.lines)
            self.assertEqual(service.log(50), RECORD)
            self.assertTrue(c.command("PASV").startswith("501"))
            # pyftpdlib's own warning quotes the address as sent.
            self.assertTrue(c.command(b"EPRT |2|::2\x1b[2J\n|5000|").startswith("501"))
            self.assertTrue(c.command("NOOP").startswith("200"))
        self.assertIn(b"::2\\x1b[2J\\x0a", service.errors())
        self.assertOneLineEvents(service)


if __name__ == "__main__":
    unittest.main(verbosity=2)

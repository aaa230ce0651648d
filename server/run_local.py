#!/usr/bin/python3
"""Runs the ranking server on this machine, on loopback, for a trial.

Usage:
    /usr/bin/python3 server/run_local.py CGI [--dir FOLDER] [--stop-with-stdin]
        [--human-min-ms MS] [upload service options, e.g. --uploads-per-minute 0]

CGI is the built ranking page (build/server/dorederozoz.cgi); lighttpd runs it
as a FastCGI process at /ranking/dorederozoz.cgi (the file there is a link to it,
for plain-CGI trials under another name). Both services run
in FOLDER (default: a new temporary folder) on free loopback ports, touching no
system configuration: FOLDER/logs holds the ranking logs and moderation.txt,
FOLDER/cache the page's caches, FOLDER/pages its static pages, FOLDER/www the
web root, FOLDER/access.log lighttpd's access log. When both answer, the
addresses are printed, the last line being "ready". The services stop on
Ctrl-C or SIGTERM; with --stop-with-stdin also when stdin ends (so a test that
starts this with a pipe stops it by exiting). --human-min-ms sets the page's
HUMAN_MIN_MS (default 150).
"""

import os
import ctypes
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


# Every service started, for stop().
SERVICES = []


def stop(*_):
    for p in SERVICES:
        if p.poll() is None:
            p.terminate()
    for p in SERVICES:
        p.wait()
    os._exit(0)


def end_with_runner():
    """In a service, before it runs: SIGTERM when the runner ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def answers(port, process):
    """Waits until something listens on the port, or the process has ended."""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and process.poll() is None:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.02)
    return False


def start_web(folder, cgi, human_min_ms):
    www = os.path.join(folder, "www")
    os.makedirs(os.path.join(www, "ranking"), exist_ok=True)
    page = os.path.join(www, "ranking", "dorederozoz.cgi")
    if os.path.lexists(page):
        os.remove(page)
    os.symlink(os.path.abspath(cgi), page)
    with open(os.path.join(HERE, "lighttpd.conf.in"), encoding="utf-8") as f:
        template = f.read()
    for attempt in range(5):  # another program may take the port we picked
        port = free_port()
        conf = template
        for name, value in (("BIND", "127.0.0.1"), ("PORT", str(port)), ("DOCROOT", www),
                            ("LOGDIR", os.path.join(folder, "logs")),
                            ("CGI", os.path.abspath(cgi)), ("SOCKET", os.path.join(folder, "page.socket")),
                            ("CACHEDIR", os.path.join(folder, "cache")),
                            ("PAGESDIR", os.path.join(folder, "pages")),
                            ("LUA", os.path.join(HERE, "ranking_page.lua")),
                            ("ACCESSLOG", os.path.join(folder, "access.log")),
                            ("HUMAN_MIN_MS", human_min_ms)):
            conf = conf.replace("@%s@" % name, value)
        conf_path = os.path.join(folder, "lighttpd.conf")
        with open(conf_path, "w", encoding="utf-8") as f:
            f.write(conf)
        web = subprocess.Popen(["lighttpd", "-D", "-f", conf_path], stdin=subprocess.DEVNULL,
                               preexec_fn=end_with_runner)
        SERVICES.append(web)
        if answers(port, web):
            return web, port
        web.kill()
        web.wait()
        SERVICES.remove(web)
    sys.exit("run_local: lighttpd did not start")


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        sys.exit(__doc__)
    cgi, rest = args[0], args[1:]

    def option(name, default):
        if name not in rest:
            return default
        at = rest.index(name)
        if at + 1 >= len(rest):
            sys.exit("run_local: %s needs a value" % name)
        value = rest[at + 1]
        del rest[at:at + 2]
        return value

    # Before any service starts, so that no signal finds one without the runner.
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    folder = option("--dir", None)
    human_min_ms = option("--human-min-ms", "150")
    stop_with_stdin = "--stop-with-stdin" in rest
    if stop_with_stdin:
        rest.remove("--stop-with-stdin")
    folder = os.path.abspath(folder or tempfile.mkdtemp(prefix="nirvelle-ranking-"))
    for sub in ("logs", "cache", "pages"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    moderation = os.path.join(folder, "logs", "moderation.txt")
    if not os.path.exists(moderation):
        with open(moderation, "w", encoding="utf-8") as f:
            f.write("# Moderation rules, one a line; see server/ranking_admin.py --help.\n")

    # The service's own stdin is a pipe that this runner holds: it ends with
    # the runner however the runner ends.
    ftp = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "ranking_ftpd.py"),
                            os.path.join(folder, "logs"), "--port", "0", "--stop-with-stdin",
                            "--pages-dir", os.path.join(folder, "pages"),
                            # ranking_facts.py: the build writes it beside the page program
                            "--facts-dir", os.path.dirname(os.path.abspath(cgi))] + rest,
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, preexec_fn=end_with_runner)
    SERVICES.append(ftp)
    line = ftp.stdout.readline().strip()
    if not line.isdigit():
        sys.exit("run_local: the upload service did not start")
    ftp_port = int(line)
    web, web_port = start_web(folder, cgi, human_min_ms)

    page = "http://127.0.0.1:%d/ranking/dorederozoz.cgi" % web_port
    print("Folder:       %s" % folder)
    print("Upload (FTP): 127.0.0.1:%d" % ftp_port)
    print("Ranking page: %s" % page)
    print("Point the game at it:")
    print("  NIRVELLE_RANKING_SERVER=127.0.0.1:%d NIRVELLE_RANKING_PAGE=%s ./nirvelle play"
          % (ftp_port, page))
    print("  or: build/AppDir/Nirvelle --ranking-server 127.0.0.1:%d --ranking-page %s"
          % (ftp_port, page))
    print("Moderation:   %s/ranking_admin.py --logs %s --pages %s --cache %s list 50"
          % (HERE, os.path.join(folder, "logs"), os.path.join(folder, "pages"), os.path.join(folder, "cache")))
    print("Ctrl-C stops both services.")
    print("ready", flush=True)

    try:
        if stop_with_stdin:
            while sys.stdin.buffer.read1(65536):  # kept in no memory, whatever comes
                pass
        else:
            while True:  # until a signal; stdin may be /dev/null or closed
                signal.pause()
    finally:
        stop()


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A local FTP server for trials and tests (Debian's python3-pyftpdlib).

Usage:
    /usr/bin/python3 tools/ftp_server.py ROOT PORT [--host ADDRESS]
                                         [--user NAME] [--password WORD]
                                         [--command-log FILE]

ROOT      folder served as "/": the remote path /home/master/public_html/ranking/50.log
          is ROOT/home/master/public_html/ranking/50.log (create the folders first).
PORT      port to listen on; 0 picks a free one.
--host    address to listen on (default 127.0.0.1).
--user, --password
          the one account with full rights (default: the game's ranking login,
          from ranking_facts.py). No anonymous login.
--facts-dir
          folder of ranking_facts.py, which the build writes from core/ into its
          server folder (build/server); default: this program's folder.
--command-log
          appends every command received to FILE, one a line, as it arrives
          (the password as "PASS ****"), so a benchmark can check that two
          clients send the same commands.

The first line on stdout is the port actually listened on, followed by a newline
and flushed; log lines go to stderr. The server runs until it is killed or its
stdin is closed, so a test that starts it with a pipe on stdin stops it simply
by exiting.

A failed login is answered at once (pyftpdlib would wait three seconds).
Uploads are stored byte for byte whatever "TYPE" says, as vsftpd does by default,
so a test can compare the remote file with exactly what the client sent. Active
("PORT") and passive ("PASV") data connections both work on loopback.

Run it with /usr/bin/python3: pyftpdlib is a Debian package of the system Python.
"""

import argparse
import importlib.util
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


class ExactDTPHandler(DTPHandler):
    """Receives in binary even under "TYPE A": no line-end conversion."""

    def enable_receiving(self, type, cmd):
        super().enable_receiving("i", cmd)


def command_logger(path):
    """A pre_process_command that writes each command to `path`."""
    log = open(path, "a", buffering=1, encoding="utf-8", errors="replace")

    def pre_process_command(self, line, cmd, arg):
        log.write("PASS ****\n" if cmd == "PASS" else (cmd + (" " + arg if arg else "")) + "\n")
        FTPHandler.pre_process_command(self, line, cmd, arg)

    return pre_process_command


def ranking_login(folder):
    """The game's login from the build's ranking_facts.py."""
    path = os.path.join(folder or os.path.dirname(os.path.abspath(__file__)), "ranking_facts.py")
    module_spec = importlib.util.spec_from_file_location("ranking_facts", path)
    facts = importlib.util.module_from_spec(module_spec)
    try:
        module_spec.loader.exec_module(facts)
        return facts.LOGIN_USER, facts.LOGIN_PASSWORD
    except (OSError, SyntaxError, AttributeError) as err:
        sys.exit("ftp_server: cannot read %s (%s); build the project and give its server folder "
                 "with --facts-dir" % (path, err))


def watch_stdin():
    """Ends the process when stdin reaches its end (the parent went away)."""
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        os._exit(0)


def main():
    parser = argparse.ArgumentParser(description="Local FTP server for trials and tests.")
    parser.add_argument("root", help="folder served as /")
    parser.add_argument("port", type=int, help="port to listen on; 0 picks one")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--facts-dir", default="")
    parser.add_argument("--command-log")
    args = parser.parse_args()
    if not (args.user and args.password):
        user, password = ranking_login(args.facts_dir)
        args.user, args.password = args.user or user, args.password or password

    logging.basicConfig(stream=sys.stderr, level=logging.WARNING)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, os.path.abspath(args.root), perm="elradfmwMT")

    methods = {"pre_process_command": command_logger(args.command_log)} if args.command_log else {}
    handler = type("TrialFTPHandler", (FTPHandler,), methods)
    handler.authorizer = authorizer
    handler.dtp_handler = ExactDTPHandler
    handler.banner = "Nirvelle trial FTP server ready."
    handler.auth_failed_timeout = 0

    server = FTPServer((args.host, args.port), handler)
    print(server.address[1], flush=True)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()

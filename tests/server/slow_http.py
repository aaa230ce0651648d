#!/usr/bin/python3
"""Slow HTTP connections from one address leave the ranking page reachable
from another, with the per-address cap of server/ranking-web.nft loaded.

Usage: unshare -rn /usr/bin/python3 tests/server/slow_http.py CGI

Run in a network namespace of its own (unshare -rn: root there, loopback
only), where it may load the firewall rules. 127.0.0.2 holds 1,100
connections that send a request header a byte at a time, more than
lighttpd's server.max-connections (1024); 127.0.0.3 must still get the page.
Exit status 0 when it does, 77 when this machine cannot run the check (no
nft, no nf_tables), 1 otherwise.
"""

import os
import re
import resource
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "server")
SLOW = 1100


def get(port, source):
    with socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0)) as s:
        s.sendall(b"GET /ranking/dorederozoz.cgi?count=50 HTTP/1.0\r\nHost: ranking\r\n\r\n")
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return data
            data += chunk


def main():
    cgi = sys.argv[1]
    if subprocess.run(["ip", "link", "set", "lo", "up"]).returncode != 0:
        print("slow_http: cannot bring up loopback here")
        return 77
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard < SLOW + 200:
        print("slow_http: too few file descriptors (%d)" % hard)
        return 77
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    with tempfile.TemporaryDirectory() as folder:
        runner = subprocess.Popen(["/usr/bin/python3", os.path.join(SERVER, "run_local.py"), cgi, "--dir", folder,
                                   "--stop-with-stdin"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            said = ""
            for line in runner.stdout:
                said += line
                if line.strip() == "ready":
                    break
            port = int(re.search(r"Ranking page: http://127\.0\.0\.1:(\d+)/", said).group(1))
            with open(os.path.join(folder, "logs", "50.log"), "wb") as f:
                f.write(b"1200*01:23`45\t48\t12\thana\t0\t0\t\r\n")
            with open(os.path.join(SERVER, "ranking-web.nft"), encoding="utf-8") as f:
                rules = re.sub(r"define ranking_web_port = \d+", "define ranking_web_port = %d" % port, f.read())
            try:
                loaded = subprocess.run(["nft", "-f", "-"], input=rules, text=True, capture_output=True)
            except FileNotFoundError:
                print("slow_http: no nft here")
                return 77
            if loaded.returncode != 0:
                print("slow_http: nft refused the rules here: " + loaded.stderr.strip())
                return 77

            slow, refused = [], 0
            for _ in range(SLOW):
                s = socket.socket()
                s.bind(("127.0.0.2", 0))
                s.settimeout(5)
                try:
                    s.connect(("127.0.0.1", port))
                    s.sendall(b"G")
                    slow.append(s)
                except OSError:
                    refused += 1
                    s.close()
            page = get(port, "127.0.0.3")
            for s in slow:  # a byte more each, still no whole request
                try:
                    s.sendall(b"E")
                except OSError:
                    pass
            again = get(port, "127.0.0.3")
            print("slow_http: %d slow connections held, %d refused; the other address got %d and %d bytes"
                  % (len(slow), refused, len(page), len(again)))
            ok = all(p.startswith(b"HTTP/1.0 200") and b"hana" in p for p in (page, again)) and len(slow) <= 32
            for s in slow:
                s.close()
            return 0 if ok else 1
        finally:
            runner.stdin.close()
            runner.wait()


if __name__ == "__main__":
    sys.exit(main())

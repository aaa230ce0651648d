#!/usr/bin/python3
"""Takes the README's picture of the ranking page.

Usage:
    /usr/bin/python3 server/screenshot_page.py CGI OUTPUT.png

Starts server/run_local.py in a temporary folder, appends sample records over
FTP as the game does (TYPE A, APPE to the remote path) and lets headless
Chromium take a screenshot of the page.
"""

import ftplib
import importlib.util
import io
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

SAMPLES = [  # score, time, correct, combo, handle, home page, comment
    (38400, "03:12`45", 50, 50, "かおり", "https://example.org/kaori", "全問正解！<br />次は2分台を目指します"),
    (35120, "03:40`02", 49, 31, "Chypre", "0", "シプレ系は得意です"),
    (35120, "03:52`10", 49, 40, "ムスク好き", "0", ""),
    (29870, "04:45`60", 47, 22, "citrus*note", "http://example.net/", "ベルガモット＊レモン"),
    (21450, "05:58`31", 44, 15, "<b>はな</b>", "javascript:alert(1)", "<script>タグも文字のまま</script>"),
    (12000, "07:30`00", 40, 9, "Aldehyde", "0", "練習中"),
]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cgi, output = sys.argv[1], os.path.abspath(sys.argv[2])
    # The login and the remote folder: the build writes them beside the page program.
    module_spec = importlib.util.spec_from_file_location(
        "ranking_facts", os.path.join(os.path.dirname(os.path.abspath(cgi)), "ranking_facts.py"))
    facts = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(facts)
    with tempfile.TemporaryDirectory() as folder:
        runner = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "run_local.py"), cgi,
                                   "--dir", folder, "--uploads-per-minute", "0"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        said = ""
        for line in runner.stdout:
            said += line
            if line.strip() == "ready":
                break
        ftp_port = int(re.search(r"Upload \(FTP\): 127\.0\.0\.1:(\d+)", said).group(1))
        page = re.search(r"Ranking page: (\S+)", said).group(1)
        try:
            with ftplib.FTP() as ftp:
                ftp.connect("127.0.0.1", ftp_port)
                ftp.login(facts.LOGIN_USER, facts.LOGIN_PASSWORD)
                for score, time, correct, combo, handle, home, comment in SAMPLES:
                    record = "%d*%s\t%d\t%d\t%s\t0\t%s\t%s\r\n" % (score, time, correct, combo, handle,
                                                                   home, comment)
                    ftp.voidcmd("TYPE A")
                    ftp.storbinary("APPE %s/50.log" % facts.REMOTE_FOLDER,
                                   io.BytesIO(record.encode("cp932")))
            subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                            "--disable-dev-shm-usage", "--hide-scrollbars", "--window-size=1100,540",
                            "--screenshot=" + output, page + "?count=50"],
                           check=True, stderr=subprocess.DEVNULL)
        finally:
            runner.stdin.close()
            runner.wait()
    print(output)


if __name__ == "__main__":
    main()

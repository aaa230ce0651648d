#!/usr/bin/python3
"""Prints the scroll width of a page as headless Chromium lays it out in a
window WIDTH pixels wide.

Usage: /usr/bin/python3 tests/server/page_width.py URL WIDTH

The page itself runs no script (its Content-Security-Policy forbids it), so
the width is asked through Chromium's DevTools protocol over a pipe
(--remote-debugging-pipe: JSON messages ending in NUL on fds 3 and 4).
"""

import json
import os
import subprocess
import sys


def main():
    url, width = sys.argv[1], int(sys.argv[2])
    to_browser_r, to_browser_w = os.pipe()
    from_browser_r, from_browser_w = os.pipe()
    # The browser reads commands on fd 3 and writes answers on fd 4.
    def child_fds():
        # Out of the way first, as either may be 3 or 4 already; dup2 leaves
        # its copies open across exec.
        os.dup2(to_browser_r, 100)
        os.dup2(from_browser_w, 101)
        os.dup2(100, 3)
        os.dup2(101, 4)
    browser = subprocess.Popen(
        ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
         "--hide-scrollbars", "--remote-debugging-pipe", "--window-size=%d,800" % width, "about:blank"],
        preexec_fn=child_fds, close_fds=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(to_browser_r)
    os.close(from_browser_w)
    out = os.fdopen(to_browser_w, "wb", buffering=0)
    incoming = os.fdopen(from_browser_r, "rb", buffering=0)
    pending = b""
    next_id = [0]

    def send(method, params=None, session=None):
        next_id[0] += 1
        message = {"id": next_id[0], "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        out.write(json.dumps(message).encode() + b"\0")
        return next_id[0]

    def wait(predicate):
        nonlocal pending
        while True:
            while b"\0" in pending:
                raw, pending = pending.split(b"\0", 1)
                message = json.loads(raw)
                if predicate(message):
                    return message
            chunk = incoming.read(65536)
            if not chunk:
                sys.exit("page_width: the browser ended")
            pending += chunk

    try:
        asked = send("Target.createTarget", {"url": "about:blank"})
        target = wait(lambda m: m.get("id") == asked)["result"]["targetId"]
        asked = send("Target.attachToTarget", {"targetId": target, "flatten": True})
        session = wait(lambda m: m.get("id") == asked)["result"]["sessionId"]
        asked = send("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": 800, "deviceScaleFactor": 1, "mobile": False}, session)
        wait(lambda m: m.get("id") == asked)
        asked = send("Page.enable", {}, session)
        wait(lambda m: m.get("id") == asked)
        send("Page.navigate", {"url": url}, session)
        wait(lambda m: m.get("method") == "Page.loadEventFired")
        asked = send("Runtime.evaluate", {"expression": "document.documentElement.scrollWidth",
                                          "returnByValue": True}, session)
        print(wait(lambda m: m.get("id") == asked)["result"]["result"]["value"])
    finally:
        browser.kill()
        browser.wait()


if __name__ == "__main__":
    main()

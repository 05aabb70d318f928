#!/usr/bin/python3
"""The game's page in headless Chromium: how long it takes to load and start, and the share of one
core the whole browser takes while the game waits on its start screen and on level 0, and while
picview waits for its key. Prints the figures against the targets (an idle page under 10 % of a
core); it asserts nothing.

Usage: bench/web_idle.py [SECONDS]   (MAZE_WEB_DIR, default build-web; about a minute)
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402

WEB_DIR = os.environ.get("MAZE_WEB_DIR", os.path.join(browser.SOURCE_DIR, "build-web"))
TICKS = os.sysconf("SC_CLK_TCK")


def browser_cpu_s(root_pid):
    """User and system time of a process and all its descendants, in seconds."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append((int(entry), fields))
    total, todo = 0, [root_pid]
    with open(f"/proc/{root_pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    total += int(fields[11]) + int(fields[12])
    while todo:
        for pid, fields in children.get(todo.pop(), []):
            total += int(fields[11]) + int(fields[12])
            todo.append(pid)
    return total / TICKS


def share(b, seconds):
    start_cpu, start = browser_cpu_s(b.process.pid), time.monotonic()
    time.sleep(seconds)
    return (browser_cpu_s(b.process.pid) - start_cpu) / (time.monotonic() - start)


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 15
    with browser.Server(WEB_DIR) as server, browser.Browser() as b:
        t0 = time.monotonic()
        b.call("Page.navigate", url=server.url + "mazegame.html")
        browser.wait_for("the start", lambda: b.evaluate("window.mazePage && mazePage.running"),
                         every_s=0.01)
        started = time.monotonic() - t0
        browser.wait_for("the first frame", lambda: b.evaluate("mazePage.frames > 0"),
                         every_s=0.01)
        first_frame = time.monotonic() - t0
        print(f"page load to the program's start: {started * 1000:.0f} ms; "
              f"to its first frame: {first_frame * 1000:.0f} ms")
        browser.wait_for("the demo", lambda: b.evaluate(
            "document.getElementById('screen').width === 320"))
        b.key("Space", " ", " ", key_code=32)
        time.sleep(3)
        print(f"start screen: {share(b, seconds) * 100:.1f} % of a core (target under 10 %)")
        b.key("ArrowUp", "ArrowUp", key_code=38)
        time.sleep(1)
        print(f"level 0, after a step: {share(b, seconds) * 100:.1f} % of a core "
              "(target under 10 %)")
        b.call("Page.navigate", url=server.url + "picview.html")
        browser.wait_for("the viewer", lambda: b.evaluate("window.mazePage && mazePage.running"))
        time.sleep(5)
        print(f"picview waiting for its key: {share(b, seconds) * 100:.1f} % of a core "
              "(target under 10 %)")
        b.call("Page.navigate", url="about:blank")
        time.sleep(2)
        print(f"about:blank, for comparison: {share(b, seconds) * 100:.1f} % of a core")


if __name__ == "__main__":
    main()

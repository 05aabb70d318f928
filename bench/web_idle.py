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


def browser_threads(root_pid):
    """User and system ticks of every thread of a process and all its descendants, by
    (pid, tid, thread name)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry))
    ticks, todo = {}, [root_pid]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/stat") as f:
                    text = f.read()
            except OSError:
                continue
            name = text[text.index("(") + 1:text.rindex(")")]
            fields = text.rsplit(")", 1)[1].split()
            ticks[(pid, int(tid), name)] = int(fields[11]) + int(fields[12])
    return ticks


def share(b, seconds):
    """The share of one core the browser took over `seconds`, and the threads that took most."""
    before, start = browser_threads(b.process.pid), time.monotonic()
    time.sleep(seconds)
    after, elapsed = browser_threads(b.process.pid), time.monotonic() - start
    by_name = {}
    for key, t in after.items():
        by_name[key[2]] = by_name.get(key[2], 0) + t - before.get(key, 0)
    total = sum(by_name.values()) / TICKS / elapsed
    top = sorted(by_name.items(), key=lambda kv: -kv[1])[:4]
    detail = ", ".join(f"{name} {t / TICKS / elapsed * 100:.1f}" for name, t in top if t)
    return total, detail


def report(what, b, seconds):
    total, detail = share(b, seconds)
    print(f"{what}: {total * 100:.1f} % of a core (target under 10 %); by thread: {detail}")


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
        report("start screen", b, seconds)
        b.key("ArrowUp", "ArrowUp", key_code=38)
        time.sleep(1)
        report("level 0, after a step", b, seconds)
        b.call("Page.navigate", url=server.url + "picview.html")
        browser.wait_for("the viewer", lambda: b.evaluate("window.mazePage && mazePage.running"))
        time.sleep(5)
        report("picview waiting for its key", b, seconds)
        b.call("Page.navigate", url="about:blank")
        time.sleep(2)
        total, detail = share(b, seconds)
        print(f"about:blank, for comparison: {total * 100:.1f} % of a core; by thread: {detail}")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The web pages as a player meets them, in headless Chromium: what the canvas shows is what the
native program's own snap of the same input shows, the keys and the mouse steer the game, the
bell sounds, the screenshot key offers its BMP, the picture keeps 4:3 in the window and in
fullscreen, and the page says when the program has ended.

Needs the web build (MAZE_WEB_DIR, default build-web) and the native one (MAZE_BIN_DIR, default
build/bin); run as `make web-test`. Run directly, it exits 77 (skipped) without the web build.
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import browser  # noqa: E402
from png_file import read_png  # noqa: E402

WEB_DIR = os.environ.get("MAZE_WEB_DIR", os.path.join(browser.SOURCE_DIR, "build-web"))
BIN_DIR = os.environ.get("MAZE_BIN_DIR", os.path.join(browser.SOURCE_DIR, "build", "bin"))
# The game's first key ends its demo; then it makes its star sky (about 1.6 s), as
# e2e::kEndTheDemo says for the native scripts.
END_THE_DEMO = "key space\nwait 2500\n"
STARS_S = 2.5


def run_native(program, script, args, work):
    """The native program headless in `work`, fed `script`; its exit status."""
    with open(os.path.join(work, "play.txt"), "w") as f:
        f.write(script)
    done = subprocess.run([os.path.join(BIN_DIR, program), "--headless", "--input", "play.txt"] +
                          args, cwd=work, capture_output=True, text=True, timeout=120)
    return done.returncode


def differences(a, b, width, may_differ=lambda x, y, p, q: False):
    """The pixels (x, y) where two RGB pictures differ, less those may_differ lets go."""
    out = []
    for i in range(0, len(a), 3):
        p, q = a[i:i + 3], b[i:i + 3]
        if p != q:
            x, y = (i // 3) % width, (i // 3) // width
            if not may_differ(x, y, p, q):
                out.append((x, y, tuple(p), tuple(q)))
    return out


def grey(p):
    return p[0] == p[1] == p[2]


class WebPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if missing():
            raise unittest.SkipTest(missing())
        cls.server = browser.Server(WEB_DIR).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)

    def setUp(self):
        self.browser = browser.Browser().__enter__()
        self.work = tempfile.TemporaryDirectory(prefix="maze-web-")

    def tearDown(self):
        self.browser.__exit__(None, None, None)
        self.work.cleanup()

    def open(self, page, args=""):
        b = self.browser
        b.open(self.server.url + page + (f"?args={args}" if args else ""))
        browser.wait_for("the program to start", lambda: b.evaluate("mazePage.running"))

    def frame_size(self):
        return tuple(self.browser.evaluate(
            "[document.getElementById('screen').width, document.getElementById('screen').height,"
            " mazePage.frames]"))

    def trace(self):
        text = self.browser.evaluate(
            "(() => { try { return new TextDecoder().decode("
            "Module.FS.readFile('/dos/trace.jsonl')); } catch (e) { return ''; } })()")
        return [json.loads(line) for line in text.splitlines()]

    def press(self, name):
        keys = {
            "space": ("Space", " ", " ", 32), "up": ("ArrowUp", "ArrowUp", "", 38),
            "down": ("ArrowDown", "ArrowDown", "", 40),
            "esc": ("Escape", "Escape", "", 27), "enter": ("Enter", "Enter", "\r", 13),
            "S": ("KeyS", "S", "S", 83),
        }
        code, key, text, key_code = keys[name]
        self.browser.key(code, key, text, modifiers=8 if name == "S" else 0, key_code=key_code)

    def status(self):
        return self.browser.evaluate("document.getElementById('status').textContent")

    def expect_ended(self, program):
        b = self.browser
        browser.wait_for("the program to end", lambda: b.evaluate("mazePage.ended"))
        self.assertEqual(b.evaluate("mazePage.exitStatus"), 0)
        self.assertIn(f"{program} has ended (exit status 0)", self.status())

    def end_the_demo(self):
        # The demo's 320 x 200 screen: a key now ends it, as a script's first key does.
        browser.wait_for("the demo", lambda: self.frame_size()[:2] == (320, 200))
        self.press("space")
        time.sleep(STARS_S)

    def test_the_game_shows_what_its_snap_shows_and_the_mouse_and_keys_steer_it(self):
        work = self.work.name
        status = run_native("mazegame", END_THE_DEMO + "key up\nwait 500\nsnap up.png\nkey S\n"
                            "wait 500\nkey esc\n", ["--trace", "trace.jsonl"], work)
        self.assertEqual(status, 0)
        width, height, native = read_png(os.path.join(work, "up.png"))
        with open(os.path.join(work, "trace.jsonl")) as f:
            native_trace = [json.loads(line) for line in f]

        b = self.browser
        self.open("mazegame.html", "--trace+/dos/trace.jsonl")
        self.end_the_demo()
        # A key pressed while the stars are still being made is dropped, as natively: on a busy
        # host they take longer than the script's wait, and the key is pressed again.
        for _ in range(10):
            self.press("up")
            try:
                browser.wait_for("the first frame's trace", lambda: self.trace(), timeout_s=3)
                break
            except AssertionError:
                pass
        self.assertEqual(len(self.trace()), 1)
        time.sleep(0.3)
        self.assertEqual(self.frame_size()[:2], (width, height))
        _, _, shown = b.canvas_rgb()
        web_trace = self.trace()
        for field in ("PlayerX", "PlayerY", "Heading", "Level", "MoveCount"):
            self.assertEqual(web_trace[0][field], native_trace[0][field], field)

        # What may differ, and only that: the star sky, made from the timer and the time of day
        # (in the upper half, where both pictures show black or grey there: the stars are the
        # grey ramp's entries, and the compass and the player's dot are entry 255, whose grey
        # pulses with the time the game has run); and the HUD's frame rate, when the two runs
        # counted a different one (the line's text shifts with its digits).
        hud_differs = web_trace[0]["FpsShown"] != native_trace[0]["FpsShown"]

        def may_differ(x, y, p, q):
            if y < 240 and grey(p) and grey(q):
                return True
            return hud_differs and y < 16

        wrong = differences(shown, native, width, may_differ)
        self.assertEqual(wrong[:10], [], f"{len(wrong)} pixels differ from the native snap")
        # The comparison did look at the picture: the walls, floor and HUD are most of it.
        compared = sum(1 for i in range(0, len(native), 3)
                       if not ((i // 3) // width < 240 and grey(native[i:i + 3])))
        self.assertGreater(compared, width * height // 2)

        # The screenshot key: the page offers the BMP the game wrote, as the native game writes it.
        self.press("S")
        browser.wait_for("the screenshot's offer", lambda: b.evaluate("mazePage.offers.length"))
        self.assertEqual(b.evaluate("mazePage.offers[0].name"), "SShotQBL.bmp")
        self.assertIn("Download SShotQBL.bmp",
                      b.evaluate("document.getElementById('offers').textContent"))
        bmp = bytes(b.evaluate(
            "fetch(mazePage.offers[0].url).then(r => r.arrayBuffer())"
            ".then(a => Array.from(new Uint8Array(a)))", await_promise=True))
        with open(os.path.join(work, "SShotQBL.bmp"), "rb") as f:
            native_bmp = f.read()
        self.assertEqual(len(bmp), len(native_bmp))
        self.assertEqual(bmp[:54], native_bmp[:54])  # the headers: BM, the size, 640 x 480 x 8

        # The left button in the forward zone (the screen's middle) walks on.
        before = self.trace()[-1]
        r = b.evaluate("(() => { const r = document.getElementById('screen')"
                       ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")
        x, y = r[0] + r[2] / 2, r[1] + r[3] * 0.75
        b.mouse("mouseMoved", x, y)
        b.mouse("mousePressed", x, y, button="left", buttons=1)
        browser.wait_for("a step of the mouse",
                         lambda: self.trace()[-1]["MoveCount"] > before["MoveCount"], timeout_s=10)
        b.mouse("mouseReleased", x, y, button="left", buttons=0)
        after = self.trace()[-1]
        self.assertGreater(after["MoveCount"], before["MoveCount"])
        self.assertNotEqual((after["PlayerX"], after["PlayerY"]),
                            (before["PlayerX"], before["PlayerY"]))
        self.assertEqual(after["Heading"], before["Heading"])  # forward, not a turn

        # Back into the wall behind the start: the bell rings, sounded with the program's tone.
        for _ in range(60):
            if b.evaluate("mazePage.bells"):
                break
            self.press("down")
        browser.wait_for("the bell's tone", lambda: b.evaluate("mazePage.tones"), timeout_s=5)

        self.press("esc")
        self.expect_ended("mazegame")

    def test_picview_shows_its_test_card_as_the_native_viewer_does(self):
        work = self.work.name
        card = os.path.join(work, "SAMPLE.BMP")
        subprocess.run([sys.executable, os.path.join(browser.SOURCE_DIR, "tools",
                                                     "make_test_card.py"), card], check=True)
        self.assertEqual(run_native("picview", "snap card.png\nkey enter\n", ["--", "SAMPLE.BMP"],
                                    work), 0)
        width, height, native = read_png(os.path.join(work, "card.png"))

        self.open("picview.html")
        browser.wait_for("the picture's mode", lambda: self.frame_size()[:2] == (width, height))
        # The loader reads the file at the period PC's disk speed: the picture grows row by row
        # until the viewer waits for its key, where the native snap was made.
        wrong = []

        def same():
            wrong[:] = differences(self.browser.canvas_rgb()[2], native, width)
            return not wrong
        try:
            browser.wait_for("the whole picture", same, timeout_s=30, every_s=0.5)
        except AssertionError:
            self.fail(f"{len(wrong)} pixels differ from the native snap: {wrong[:5]}")
        self.press("enter")
        self.expect_ended("picview")

    def test_the_picture_keeps_four_to_three_in_the_window_and_in_fullscreen(self):
        b = self.browser
        self.open("picview.html")
        # The window's placement rules, with the figures of the window front end's own cases.
        cases = [
            ((1280, 960, 640, 480, False), (0, 0, 1280, 960)),
            ((1920, 1080, 640, 480, False), (240, 0, 1440, 1080)),
            ((1000, 1000, 640, 480, False), (0, 125, 1000, 750)),
            ((1920, 1080, 640, 480, True), (320, 60, 1280, 960)),
            ((500, 400, 640, 480, True), (0, 12, 500, 375)),
            ((1280, 1024, 320, 200, False), (0, 32, 1280, 960)),
        ]
        for args, want in cases:
            got = b.evaluate("(() => { const p = mazePage.placePicture(%s);"
                             " return [p.x, p.y, p.width, p.height]; })()" % ",".join(
                                 json.dumps(a) for a in args))
            self.assertEqual(tuple(got), want, args)

        def picture():
            return b.evaluate("""(() => {
                const c = document.getElementById('screen').getBoundingClientRect();
                const s = document.getElementById('stage').getBoundingClientRect();
                return [c.left - s.left, c.top - s.top, c.width, c.height, s.width, s.height,
                        getComputedStyle(document.getElementById('screen')).imageRendering,
                        document.fullscreenElement ? document.fullscreenElement.id : ''];
            })()""")

        def expect_fitted(p):
            x, y, w, h, sw, sh = p[:6]
            self.assertAlmostEqual(w / h, 4 / 3, delta=0.01)
            self.assertTrue(abs(w - sw) < 1 or abs(h - sh) < 1, p)  # fills one way
            self.assertAlmostEqual(x, (sw - w) / 2, delta=1)  # centred, bars each side
            self.assertAlmostEqual(y, (sh - h) / 2, delta=1)
            self.assertEqual(p[6], "pixelated")

        windowed = picture()
        expect_fitted(windowed)
        self.assertEqual(windowed[7], "")
        b.key("Enter", "Enter", "\r", modifiers=1, key_code=13)  # Alt+Enter
        browser.wait_for("fullscreen", lambda: picture()[7] == "stage")
        full = picture()
        expect_fitted(full)
        # The picture area is the whole screen, the bar below gone.
        self.assertEqual(full[4:6], b.evaluate("[window.innerWidth, window.innerHeight]"))
        b.key("Enter", "Enter", "\r", modifiers=1, key_code=13)
        browser.wait_for("the window again", lambda: picture()[7] == "")
        self.assertEqual(picture()[:6], windowed[:6])
        # The keys were the page's: none of them reached the viewer, which still waits for one.
        self.assertFalse(b.evaluate("mazePage.ended"))
        self.assertIn("Any key ends it", b.evaluate("document.getElementById('help').textContent"))


def missing():
    """What the tests cannot run without, if anything."""
    if not os.path.exists(os.path.join(WEB_DIR, "mazegame.html")):
        return f"no web build in {WEB_DIR} (make web)"
    if not os.access(browser.CHROMIUM, os.X_OK):
        return f"no {browser.CHROMIUM} (scripts/install-deps.sh --web)"
    if browser.websocket is None:
        return "no python3-websocket (scripts/install-deps.sh --web)"
    return None


if __name__ == "__main__":
    why = missing()
    if why:
        print(f"skipped: {why}")
        sys.exit(77)
    unittest.main(verbosity=2)

"""Headless Chromium driven through its DevTools protocol, and the page server, for the web tests.

Debian's chromium and python3-websocket only: nothing is downloaded.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

try:
    import websocket
except ImportError:  # the tests say they are skipped
    websocket = None

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
CHROMIUM = os.environ.get("MAZE_CHROMIUM", "/usr/bin/chromium")


def wait_for(what, condition, timeout_s=30.0, every_s=0.05):
    """Calls condition until it returns something true; that, or an AssertionError naming what."""
    end = time.monotonic() + timeout_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out after {timeout_s} s waiting for {what}")
        time.sleep(every_s)


class Server:
    """scripts/serve-web.py on a free port of 127.0.0.1, for the life of the with block."""

    def __init__(self, site_dir):
        self.site_dir = site_dir

    def __enter__(self):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(SOURCE_DIR, "scripts", "serve-web.py"), self.site_dir,
             "--port", "0"], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if "http://" not in line:
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"the server did not start: {line!r}")
        self.url = line.split()[-1]
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class Browser:
    """One headless Chromium with one page, for the life of the with block."""

    def __init__(self, width=1280, height=1024):
        self.width, self.height = width, height
        self.next_id = 0
        self.events = []

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="maze-chromium-")
        args = [CHROMIUM, "--headless=new", "--remote-debugging-port=0",
                f"--user-data-dir={self.profile}", f"--window-size={self.width},{self.height}",
                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--disable-background-networking", "--disable-gpu", "--mute-audio",
                "--autoplay-policy=no-user-gesture-required", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")

        def port():
            try:
                with open(port_file) as f:
                    lines = f.read().split()
            except FileNotFoundError:
                return None
            return int(lines[0]) if len(lines) >= 2 else None
        port = wait_for("Chromium's DevTools port", port, timeout_s=30)
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60,
                                                  suppress_origin=True)
        self.call("Page.enable")
        self.call("Runtime.enable")
        return self

    def __exit__(self, *exc):
        try:
            self.socket.close()
        finally:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.socket.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == my_id:
                if "error" in message:
                    raise AssertionError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise, userGesture=True)
        if "exceptionDetails" in result:
            raise AssertionError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", url=url)
        wait_for(f"{url} to load", lambda: self.evaluate("document.readyState") == "complete")

    def key(self, code, key, text="", modifiers=0, key_code=0, hold_s=0.05):
        """A key pressed and released as a keyboard would: KeyboardEvent.code, key and text."""
        common = {"code": code, "key": key, "modifiers": modifiers,
                  "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code}
        self.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown",
                  text=text, unmodifiedText=text, **common)
        time.sleep(hold_s)
        self.call("Input.dispatchKeyEvent", type="keyUp", **common)

    def mouse(self, kind, x, y, button="none", buttons=0):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button,
                  buttons=buttons, clickCount=1 if kind != "mouseMoved" else 0)

    def canvas_rgb(self):
        """The canvas's pixels as (width, height, RGB bytes), read with getImageData."""
        value = self.evaluate("""(() => {
            const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < d.length; i += 4) {
              s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
            }
            return [c.width, c.height, btoa(s)];
        })()""")
        return value[0], value[1], base64.b64decode(value[2])

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

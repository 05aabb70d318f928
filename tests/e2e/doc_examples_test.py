#!/usr/bin/python3
"""The examples of README.md, docs/ and the man pages, read from them now and run as written.

- README.md and docs/*.md: every fenced block that is an input script runs headless in the game
  and must end with status 0 and leave the PNG files it snaps; every `make run [ARGS="..."]` runs
  the game with those arguments from a copy of the files they name; the libraries' C++ program
  (built from docs/LIBRARIES.md by CMake, its path the first argument) runs headless and must show
  its red box.
- mazegame --help has a line for every key of README's key table.
- packaging/man/*: each EXAMPLES block runs line by line in a directory of its own, with the
  built programs first on PATH; every line must end with status 0 and every .png or .bmp file the
  block names must be there afterwards.

A command that opens a window runs on an X server of the test's own (Xvfb), where Escape is
pressed until the program ends; without Xvfb and xdotool those commands are skipped.
"""
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from png_file import read_png  # noqa: E402

SOURCE = os.environ.get("MAZE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BIN = os.environ.get("MAZE_BIN_DIR", os.path.join(SOURCE, "build", "bin"))
PROGRAMS = ("mazegame", "picview", "ripplex")
SCRIPT_LINE = re.compile(r"^\s*(#|(key|type|wait|mouse|snap|pace|clock)\s)")


def is_script_line(line):
    return SCRIPT_LINE.match(line) or not line.strip()

failures = []
passed = 0


def check(ok, what, detail=""):
    global passed
    if ok:
        passed += 1
        print("ok: " + what)
    else:
        failures.append(what)
        print("FAILED: " + what + ("\n  " + detail.replace("\n", "\n  ") if detail else ""))


def environment(display=None):
    env = dict(os.environ)
    env["PATH"] = BIN + os.pathsep + env.get("PATH", "/usr/bin:/bin")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    if display:
        env["DISPLAY"] = display
        # Rendering on the processor, as on a display without a GPU, without trying GL first: a GL
        # tried and given up is unloaded with memory the sanitizer runs' leak checker would report.
        env["SDL_RENDER_DRIVER"] = "software"
        env["SDL_FRAMEBUFFER_ACCELERATION"] = "0"
    return env


def png_size(path):
    """(width, height) of a PNG file, None when it is none."""
    try:
        with open(path, "rb") as f:
            head = f.read(24)
    except OSError:
        return None
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def png_pixel(path, x, y):
    """The (r, g, b) at (x, y) of an 8-bit RGB PNG, as the programs' snaps write them."""
    width, _, rgb = read_png(path)
    at = (y * width + x) * 3
    return tuple(rgb[at:at + 3])


class VirtualDisplay:
    """An X server of the test's own; a number another server holds makes Xvfb exit, and the next
    one is tried."""

    def __init__(self):
        self.name, self.server = None, None
        if not (shutil.which("Xvfb") and shutil.which("xdotool")):
            return
        for attempt in range(20):
            name = ":%d" % (900 + (os.getpid() * 11 + attempt * 29) % 99)
            server = subprocess.Popen(["Xvfb", name, "-screen", "0", "1280x1024x24", "-nolisten",
                                       "tcp", "-noreset"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and server.poll() is None:
                probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=environment(name),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if probe.returncode == 0:
                    break
                time.sleep(0.1)
            if server.poll() is None and probe.returncode == 0:
                self.name, self.server = name, server
                return
            server.kill()
            server.wait()

    def close(self):
        if self.server:
            self.server.terminate()
            self.server.wait()


def opens_a_window(words):
    return bool(words) and os.path.basename(words[0]) in PROGRAMS and "--headless" not in words


def run_in_window(display, command, cwd):
    """Runs a command whose program opens a window, pressing Escape at the window until it ends."""
    env = environment(display.name)
    with open(os.path.join(cwd, ".err"), "w+") as err:
        process = subprocess.Popen(["sh", "-c", command], cwd=cwd, env=env,
                                   stdout=subprocess.DEVNULL, stderr=err)
        deadline = time.monotonic() + 90
        while process.poll() is None and time.monotonic() < deadline:
            windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                      "^(%s)$" % "|".join(PROGRAMS)], env=env,
                                     capture_output=True, text=True).stdout.split()
            if windows:
                subprocess.run(["xdotool", "windowfocus", "--sync", windows[0], "key", "Escape"],
                               env=env, capture_output=True)
            time.sleep(0.3)
        if process.poll() is None:
            process.kill()
        status = process.wait()
        err.seek(0)
        return status, err.read()


def run_command(display, command, cwd):
    """(status, standard error, skipped) of one example command line."""
    words = shlex.split(command, comments=True)
    if opens_a_window(words):
        if not display.name:
            return 0, "", True
        status, err = run_in_window(display, command, cwd)
        return status, err, False
    done = subprocess.run(["sh", "-c", command], cwd=cwd, env=environment(), capture_output=True,
                          text=True, timeout=120)
    return done.returncode, done.stderr, False


def fenced_blocks(text):
    """(language, lines) of every fenced block of a Markdown text."""
    return [(m.group(1), m.group(2).splitlines())
            for m in re.finditer(r"^```(\w*)\n(.*?)^```", text, re.M | re.S)]


def readme_examples(display):
    documents = ["README.md"] + sorted(os.path.join("docs", name)
                                       for name in os.listdir(os.path.join(SOURCE, "docs"))
                                       if name.endswith(".md"))
    text = ""
    for document in documents:
        with open(os.path.join(SOURCE, document)) as f:
            text += f.read() + "\n"
    scripts = [lines for _, lines in fenced_blocks(text)
               if any(line.strip() and not line.startswith("#") for line in lines) and
               all(is_script_line(line) for line in lines)]
    check(scripts, "the docs show an input script")
    for n, lines in enumerate(scripts, 1):
        with tempfile.TemporaryDirectory() as box:
            with open(os.path.join(box, "play.txt"), "w") as f:
                f.write("\n".join(lines) + "\n")
            status, err, _ = run_command(display, "mazegame --headless --input play.txt", box)
            snaps = [line.split(None, 1)[1].strip() for line in lines if line.startswith("snap ")]
            missing = [s for s in snaps if png_size(os.path.join(box, s)) != (640, 480)]
            check(status == 0 and not err and not missing, "docs input script %d" % n,
                  "status %d, missing snaps %s\n%s" % (status, missing, err))

    # The text is wrapped: a command may run over a line's end.
    flat = re.sub(r"\s+", " ", text)
    runs = sorted(set(m.group(1) or "" for m in re.finditer(r'make run(?: ARGS="([^"]*)")?', flat)))
    check(any("--input" in args for args in runs), "the docs show make run with a script")
    for args in runs:
        with tempfile.TemporaryDirectory() as box:
            # make run runs the game from the project's root: the files it names come along.
            for word in shlex.split(args):
                if os.path.isfile(os.path.join(SOURCE, word)):
                    os.makedirs(os.path.join(box, os.path.dirname(word)), exist_ok=True)
                    shutil.copy(os.path.join(SOURCE, word), os.path.join(box, word))
            command = "mazegame " + args
            status, err, skipped = run_command(display, command, box)
            if skipped:
                print("skipped (no Xvfb or xdotool): make run " + args)
            else:
                check(status == 0 and not err, 'docs make run ARGS="%s"' % args,
                      "status %d\n%s" % (status, err))


def readme_keys():
    """Every key of README's table, and Alt+Enter, has its line in mazegame --help."""
    with open(os.path.join(SOURCE, "README.md")) as f:
        text = f.read()
    table = re.search(r"^\| key \| what it does \|\n\|[-|]+\|\n((?:\|.*\n)+)", text, re.M)
    keys = [row.split("|")[1].strip().replace("`", "") for row in table.group(1).splitlines()] if table else []
    keys.append("Alt+Enter")
    done = subprocess.run([os.path.join(BIN, "mazegame"), "--help"], capture_output=True, text=True)
    lines = done.stdout.splitlines()
    missing = [k for k in keys if not any(line.startswith("  " + k + " ") for line in lines)]
    check(table and done.returncode == 0 and not missing, "mazegame --help lists README's keys",
          "missing: %s" % missing)


def readme_program(program):
    with tempfile.TemporaryDirectory() as box:
        with open(os.path.join(box, "look.txt"), "w") as f:
            f.write("snap box.png\nkey space\n")
        done = subprocess.run([program, "--headless", "--input", "look.txt"], cwd=box,
                              capture_output=True, text=True, timeout=120)
        shot = os.path.join(box, "box.png")
        ok = done.returncode == 0 and png_size(shot) is not None
        inside, outside = (png_pixel(shot, 200, 150), png_pixel(shot, 50, 50)) if ok else (None, None)
        red = inside is not None and inside[0] > 100 and inside[1] < 50 and inside[2] < 50
        check(ok and red and outside == (0, 0, 0), "docs/LIBRARIES.md's program draws its red box",
              "status %d, inside %s, outside %s\n%s" % (done.returncode, inside, outside, done.stderr))


def unroff(line):
    return line.replace("\\e", "\\").replace("\\-", "-").replace("\\(aq", "'")


def man_examples(display):
    man_dir = os.path.join(SOURCE, "packaging", "man")
    for page in sorted(os.listdir(man_dir)):
        with open(os.path.join(man_dir, page)) as f:
            text = f.read()
        section = re.search(r"^\.SH EXAMPLES\n(.*?)(?=^\.SH |\Z)", text, re.M | re.S)
        blocks = re.findall(r"^\.nf\n(.*?)^\.fi", section.group(1), re.M | re.S) if section else []
        check(blocks, page + " has examples")
        for n, block in enumerate(blocks, 1):
            lines = [unroff(line) for line in block.splitlines() if line.strip()]
            with tempfile.TemporaryDirectory() as box:
                results, skipped = [], []
                for line in lines:
                    status, err, skip = run_command(display, line, box)
                    (skipped if skip else results).append((line, status, err))
                for line in skipped:
                    print("skipped (no Xvfb or xdotool): " + line[0])
                bad = ["%s: status %d %s" % r for r in results if r[1] != 0 or r[2]]
                named = set(re.findall(r"[\w.-]+\.(?:png|bmp)", " ".join(lines)))
                missing = sorted(n for n in named if not os.path.isfile(os.path.join(box, n)))
                check(not bad and not missing, "%s example %d" % (page, n),
                      "\n".join(bad) + ("\nnot made: %s" % missing if missing else ""))


def main():
    display = VirtualDisplay()
    try:
        readme_examples(display)
        readme_keys()
        if len(sys.argv) > 1:
            readme_program(sys.argv[1])
        man_examples(display)
    finally:
        display.close()
    print("%d passed, %d failed" % (passed, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""A smoke run of the real reader on Wayland, under a headless weston.

Starts weston (headless back end, its socket and XDG_RUNTIME_DIR in a temporary
folder, every protocol message logged), a private D-Bus session with the
AT-SPI bus, then the built reader on Qt's Wayland platform with a stored
history. Checks:
  * the window maps at its size: the surface's window geometry is the size the
    window asks for, its minimum and maximum sizes are that size, and it never
    asks to be maximised;
  * the last document opens at its place: the reading view's caret (through
    AT-SPI, as a screen reader reads it) is at the stored offset;
  * the clipboard works: text copied in the reader is pasted by another
    Wayland program (a Wayland clipboard belongs to a seat, which a headless
    weston lacks, so this part runs on a weston whose seat is Xvfb's, and
    says so where Xvfb is missing);
  * SIGTERM ends it with the place still stored, and no protocol error.

Exits 0 when all pass, 1 on a failure, 77 (skipped, with the reason) where
weston, Qt's Wayland plugin, the D-Bus session or the AT-SPI bus is missing.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from reader_e2e import XServer, poll, Failure  # noqa: E402

SOCKET = "lirabo-e2e"


def qt_has_wayland():
    """True when Qt's Wayland platform plugin is installed."""
    for root in ("/usr/lib/x86_64-linux-gnu/qt6", "/usr/lib/qt6"):
        if os.path.exists(os.path.join(root, "plugins/platforms/libqwayland-generic.so")):
            return True
    out = subprocess.run(["sh", "-c", "ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"],
                         capture_output=True)
    return out.returncode == 0


class Weston:
    """weston on its headless back end, or on X11's inside an X server (for a seat)."""

    def __init__(self, runtime, log, socket=SOCKET, x_display=None):
        self.runtime = runtime
        self.log = log
        self.socket = socket
        self.x_display = x_display
        self.proc = None

    def start(self):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        backend = "headless-backend.so"
        if self.x_display:
            env["DISPLAY"] = self.x_display
            backend = "x11-backend.so"
        self.proc = subprocess.Popen(
            ["weston", "--backend=" + backend, "--socket=" + self.socket, "--no-config",
             "--width=1600", "--height=1200", "--idle-time=0", "--shell=desktop-shell.so",
             "--debug", "--logger-scopes=log,proto", "--log=" + self.log],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not os.path.exists(os.path.join(self.runtime, self.socket)):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    def protocol(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


APP_ID = "io.github.lirabo.Lirabo"


def reader_client(log):
    """The weston client that named itself by the reader's app id, or None."""
    m = re.search(r"client (\S+) rq xdg_toplevel@\d+\.set_app_id\(\"%s\"\)" % re.escape(APP_ID), log)
    return m.group(1) if m else None


def requests(log, client, name):
    """The integer arguments of each request `name` (xdg_toplevel.set_min_size, say) of the client."""
    interface, request = name.split(".")
    pattern = r"client %s rq %s@\d+\.%s\(([^)]*)\)" % (re.escape(client), interface, request)
    return [tuple(int(v) for v in m.group(1).split(",") if v.strip()) for m in re.finditer(pattern, log)]


def check_clipboard(args, env, tmp, text, place, find_view):
    """Text copied in the reader is pasted by another Wayland program.

    A Wayland clipboard belongs to a seat, which a headless weston lacks; so
    this runs on a weston whose seat is an X server's (Xvfb), the reader still a
    Wayland client. Returns what it found, or why it could not run."""
    xserver = XServer(tmp)
    if not xserver.start():
        return "the clipboard not checked: no Xvfb to give weston a seat"
    weston = Weston(env["XDG_RUNTIME_DIR"], os.path.join(tmp, "weston-x11.log"), SOCKET + "-x11",
                    xserver.display)
    reader = None
    try:
        if not weston.start():
            return "the clipboard not checked: weston would not start on X11"
        env = dict(env, WAYLAND_DISPLAY=weston.socket)
        reader = subprocess.Popen([os.path.abspath(args.lirabo)], env=env, cwd=tmp,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        view = poll("the reading view on the second weston", lambda: find_view(reader.pid), timeout=30)
        copied = text[place:place + 12]
        view.queryEditableText().copyText(place, place + 12)
        paste = subprocess.run([os.path.abspath(args.clipboard_reader)], env=env, capture_output=True,
                               timeout=30)
        pasted = paste.stdout.decode("utf-8", "replace").rstrip("\n")
        if pasted != copied:
            raise Failure("the other program pasted %r (exit %d), not %r" % (pasted, paste.returncode, copied))
        return "the clipboard carried %r" % copied
    finally:
        if reader and reader.poll() is None:
            reader.terminate()
            try:
                reader.wait(10)
            except subprocess.TimeoutExpired:
                reader.kill()
        weston.stop()
        xserver.stop()


def inner(args):
    try:
        import pyatspi
    except ImportError:
        print("SKIP: pyatspi is missing")
        return SKIP
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.path.exists(launcher):
        print("SKIP: no AT-SPI bus launcher")
        return SKIP
    tmp = tempfile.mkdtemp(prefix="lirabo-wayland-")
    runtime = os.path.join(tmp, "runtime")
    os.makedirs(runtime, mode=0o700)
    weston = Weston(runtime, os.path.join(tmp, "weston.log"))
    if not weston.start():
        print("SKIP: weston could not start here")
        shutil.rmtree(tmp, ignore_errors=True)
        return SKIP
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
    env.update(WAYLAND_DISPLAY=SOCKET, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="wayland",
               XDG_CONFIG_HOME=os.path.join(tmp, "config"), XDG_CACHE_HOME=os.path.join(tmp, "cache"),
               HOME=tmp, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    bus = subprocess.Popen([launcher, "--launch-immediately"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    reader = None
    log_path = os.path.join(tmp, "lirabo.log")
    try:
        lines = ["第%d段：少年背着书箱，沿着崎岖的山路慢慢向前走去。" % i for i in range(3000)]
        text = "\n".join(lines) + "\n"
        place = text.index("第1000段")
        document = os.path.join(tmp, "novel.txt")
        with open(document, "w", encoding="utf-8") as f:
            f.write(text)
        settings = os.path.join(env["XDG_CONFIG_HOME"], "lirabo", "tini.ini")
        os.makedirs(os.path.dirname(settings))
        stored = "[group0]\nrecentfiles=%s;\nrecentfilesp=%d;\nlastindex=0\n" % (document, place)
        with open(settings, "w", encoding="utf-8") as f:
            f.write(stored)
        reader = subprocess.Popen([os.path.abspath(args.lirabo)], env=env, cwd=tmp,
                                  stdout=subprocess.DEVNULL, stderr=open(log_path, "w"))

        def find_view(pid):
            try:
                for app in pyatspi.Registry.getDesktop(0):
                    if app is None or app.get_process_id() != pid:
                        continue
                    found = pyatspi.utils.findDescendant(
                        app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_TEXT
                        and a.getState().contains(pyatspi.STATE_EDITABLE))
                    if found:
                        return found
            except Exception:
                return None
            return None

        try:
            view = poll("the reading view in the accessible tree", lambda: find_view(reader.pid),
                        timeout=30)
        except Failure:
            if reader.poll() is not None:
                raise Failure("the reader ended (%r): %s" % (reader.returncode, open(log_path).read()))
            if not pyatspi.Registry.getDesktop(0).childCount:
                print("SKIP: the AT-SPI bus does not answer here")
                return SKIP
            raise

        # The window maps at its size, says it has no other, and is known by its
        # desktop entry's id.
        def mapped():
            log = weston.protocol()
            client = reader_client(log)
            if client and requests(log, client, "xdg_surface.set_window_geometry"):
                return log, client
            return None
        log, client = poll("the reader's window in weston's log (app id %s)" % APP_ID, mapped,
                           timeout=20)
        _, _, width, height = requests(log, client, "xdg_surface.set_window_geometry")[-1]
        mins = requests(log, client, "xdg_toplevel.set_min_size")
        maxs = requests(log, client, "xdg_toplevel.set_max_size")
        if not mins or not maxs or mins[-1] != maxs[-1] or maxs[-1][0] < 1008:
            raise Failure("minimum sizes %s, maximum sizes %s" % (mins, maxs))
        # The geometry is that size in Qt's own title bar and borders.
        frame = (width - maxs[-1][0], height - maxs[-1][1])
        if not (0 <= frame[0] <= 40 and 0 <= frame[1] <= 80):
            raise Failure("the window maps at %dx%d, its size is %s" % (width, height, maxs[-1]))
        if re.search(r"client %s rq xdg_toplevel@\d+\.set_maximized" % re.escape(client), log):
            raise Failure("the window asked to be maximised")

        # The last document at its place.
        tx = view.queryText()
        caret = poll("the caret at the stored place", lambda: tx.caretOffset or None, timeout=10)
        if caret != place:
            raise Failure("the caret is at %d, the stored place is %d" % (caret, place))

        reader.send_signal(signal.SIGTERM)
        reader.wait(20)
        if reader.returncode not in (0, -signal.SIGTERM):
            raise Failure("SIGTERM ended the reader with %r" % reader.returncode)
        with open(settings, encoding="utf-8") as f:
            if "recentfilesp=%d;" % place not in f.read():
                raise Failure("the place was not kept: %r" % open(settings).read())
        errors = open(log_path, encoding="utf-8", errors="replace").read()
        if "protocol error" in errors.lower():
            raise Failure("a protocol error: " + errors)
        clipboard = check_clipboard(args, env, tmp, text, place, find_view)
        print("wayland: mapped at %dx%d (one size %s), opened at %d; %s"
              % (width, height, maxs[-1], caret, clipboard))
        return 0
    except Failure as e:
        print("FAIL:", e)
        return 1
    finally:
        if reader and reader.poll() is None:
            reader.kill()
            reader.wait()
        bus.terminate()
        weston.stop()
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lirabo", required=True)
    parser.add_argument("--clipboard-reader", required=True)
    parser.add_argument("--inner", action="store_true")
    args = parser.parse_args()
    if args.inner:
        return inner(args)
    if not shutil.which("weston"):
        print("SKIP: weston is not installed (scripts/install-deps.sh installs it)")
        return SKIP
    if not qt_has_wayland():
        print("SKIP: Qt's Wayland platform plugin (qt6-wayland) is not installed")
        return SKIP
    runner = shutil.which("dbus-run-session")
    if not runner:
        print("SKIP: no dbus-run-session")
        return SKIP
    python = sys.executable
    for candidate in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(candidate) and subprocess.run(
                [candidate, "-c", "import pyatspi"], capture_output=True).returncode == 0:
            python = candidate
            break
    try:
        return subprocess.run([runner, "--", python, os.path.abspath(__file__), "--inner",
                               "--lirabo", args.lirabo, "--clipboard-reader", args.clipboard_reader],
                              timeout=240).returncode
    except subprocess.TimeoutExpired:
        print("FAIL: timed out")
        return 1


if __name__ == "__main__":
    sys.exit(main())

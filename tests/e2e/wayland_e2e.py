#!/usr/bin/env python3
"""A smoke run of the real reader on Wayland, under a headless weston.

Starts weston (headless back end, its socket and XDG_RUNTIME_DIR in a temporary
folder, every protocol message logged), a private D-Bus session with the
AT-SPI bus, then the built reader on Qt's Wayland platform with a stored
history. Checks:
  * the window maps at its size: its minimum and maximum sizes are one size,
    the surface's window geometry is exactly that size (frameless: its title
    bar is its own, inside it), the reading view keeps its size, and it never
    asks to be maximised;
  * the last document opens at its place: the reading view's caret (through
    AT-SPI, as a screen reader reads it) is at the stored offset;
  * SIGTERM ends it with the place still stored, and no protocol error;
  * on a weston output smaller than the window, the window takes all of it
    (nothing kept aside for a frame, its title bar being inside it).
Then, on a weston whose seat is Xvfb's (a headless weston has no seat, so no
clipboard and no pointer; the reader stays a Wayland client, driven by real X
input through xdotool, which weston passes on as Wayland input; says so where
Xvfb is missing):
  * the clipboard works: text copied in the reader is pasted by another
    Wayland program;
  * Lirabo's own title bar: the window is frameless (its geometry is its one
    size), its bar offers 最小化 and 关闭 and nothing that maximises; clicks and
    double clicks where a title bar keeps its maximise button, and on the
    caption, ask for no maximised state, and the reading view keeps the keys
    (Page Down moves it); dragging the bar moves the window (xdg_toplevel.move,
    and the window is found where it was dragged); 关闭 ends the reader with
    the place it reached stored; 最小化 minimises it (a second run, since
    weston offers no way back).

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
from reader_e2e import XServer, poll, Failure, end_process, rerun_in_session_bus  # noqa: E402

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

    def __init__(self, runtime, log, socket=SOCKET, x_display=None, size=(1600, 1200)):
        self.runtime = runtime
        self.log = log
        self.socket = socket
        self.x_display = x_display
        self.size = size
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
             "--width=%d" % self.size[0], "--height=%d" % self.size[1], "--idle-time=0",
             "--shell=desktop-shell.so",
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
        end_process(self.proc)


APP_ID = "io.github.lirabo.Lirabo"


def reader_client(log):
    """The weston client that last named itself by the reader's app id, or None."""
    found = re.findall(r"client (\S+) rq xdg_toplevel@\d+\.set_app_id\(\"%s\"\)" % re.escape(APP_ID), log)
    return found[-1] if found else None


def requests(log, client, name):
    """The integer arguments of each request `name` (xdg_toplevel.set_min_size, say) of the client."""
    interface, request = name.split(".")
    pattern = r"client %s rq %s@\d+\.%s\(([^)]*)\)" % (re.escape(client), interface, request)
    return [tuple(int(v) for v in m.group(1).split(",") if v.strip()) for m in re.finditer(pattern, log)]


def check_small_output(args, env, tmp):
    """On an output smaller than the window, the window takes all of it: its
    title bar is inside it, so nothing is kept aside for a frame around it.
    Returns what it found."""
    small = (900, 640)
    weston = Weston(env["XDG_RUNTIME_DIR"], os.path.join(tmp, "weston-small.log"), SOCKET + "-small",
                    size=small)
    reader = None
    try:
        if not weston.start():
            raise Failure("weston would not start with a %dx%d output" % small)
        reader = start_reader(args, dict(env, WAYLAND_DISPLAY=weston.socket), tmp, "lirabo-small.log")

        def mapped():
            log = weston.protocol()
            client = reader_client(log)
            found = client and requests(log, client, "xdg_surface.set_window_geometry")
            return found and (found[-1], requests(log, client, "xdg_toplevel.set_max_size")[-1])
        geometry, size = poll("the reader's window on the small output", mapped, timeout=30)
        if size != small or geometry[2:] != small:
            raise Failure("on a %dx%d output the window is %s, mapped at %s" % (small + (size, geometry)))
        return "on a %dx%d output it is %dx%d" % (small + size)
    finally:
        end_process(reader)
        weston.stop()


class Seat:
    """weston on X11's back end inside Xvfb, for a seat: a pointer, a keyboard and
    a clipboard, which a headless weston lacks. Input is real X input (XTEST,
    through xdotool) into weston's window, which weston hands on as Wayland input."""

    def __init__(self, env, tmp):
        self.tmp = tmp
        self.xserver = XServer(tmp, "1600x1200")  # weston's whole output
        self.weston = Weston(env["XDG_RUNTIME_DIR"], os.path.join(tmp, "weston-x11.log"), SOCKET + "-x11")
        self.env = dict(env, WAYLAND_DISPLAY=self.weston.socket)
        self.corner = (0, 0)  # weston's window on the X screen

    def start(self):
        """None once both run, else why not."""
        if not shutil.which("xdotool"):
            return "no xdotool for X input"
        if not self.xserver.start():
            return "no Xvfb to give weston a seat"
        self.weston.x_display = self.xserver.display
        if not self.weston.start():
            return "weston would not start on X11"
        found = poll("weston's window on the X screen", lambda: self.xdotool(
            "search", "--class", "^Weston Compositor$").split(), timeout=20)
        for line in self.xdotool("getwindowgeometry", "--shell", found[0]).splitlines():
            key, _, value = line.partition("=")
            if key in ("X", "Y"):
                self.corner = (value, self.corner[1]) if key == "X" else (self.corner[0], value)
        self.corner = tuple(int(v) for v in self.corner)
        return None

    def xdotool(self, *words):
        env = dict(os.environ, DISPLAY=self.xserver.display)
        return subprocess.run(["xdotool", *map(str, words)], env=env, capture_output=True, text=True,
                              timeout=30).stdout

    def point(self, x, y):
        """Moves the pointer to (x, y) of weston's output."""
        self.xdotool("mousemove", self.corner[0] + x, self.corner[1] + y)

    def click(self, x, y, times=1):
        self.point(x, y)
        self.xdotool("click", "--repeat", times, "--delay", 80, 1)

    def stop(self):
        self.weston.stop()
        self.xserver.stop()


def start_reader(args, env, tmp, log_name):
    return subprocess.Popen([os.path.abspath(args.lirabo)], env=env, cwd=tmp, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(tmp, log_name), "w"))


def check_clipboard(args, seat, tmp, text, place, find_view):
    """Text copied in the reader is pasted by another Wayland program (a Wayland
    clipboard belongs to a seat). Returns what it found."""
    reader = start_reader(args, seat.env, tmp, "lirabo-clipboard.log")
    try:
        view = poll("the reading view on the second weston", lambda: find_view(reader.pid), timeout=30)
        copied = text[place:place + 12]
        view.queryEditableText().copyText(place, place + 12)
        paste = subprocess.run([os.path.abspath(args.clipboard_reader)], env=seat.env, capture_output=True,
                               timeout=30)
        pasted = paste.stdout.decode("utf-8", "replace").rstrip("\n")
        if pasted != copied:
            raise Failure("the other program pasted %r (exit %d), not %r" % (pasted, paste.returncode, copied))
        return "the clipboard carried %r" % copied
    finally:
        end_process(reader)


# Over the reader's window wherever weston puts it (at random, but on the output,
# below its panel).
INSIDE = (800, 600)


def window_origin(seat, client):
    """Where the reader's window lies on weston's output: the pointer goes over
    it, and weston tells the reader where the pointer is in its window."""
    seat.point(INSIDE[0] - 7, INSIDE[1] - 5)
    time.sleep(0.3)
    mark = len(seat.weston.protocol())
    seat.point(*INSIDE)
    event = r"client %s ev wl_pointer@\d+\.(?:enter\(\d+, wl_surface@\d+|motion\(\d+), ([-\d.]+), ([-\d.]+)\)"

    # The last event is the pointer at INSIDE once no more come: on a busy
    # machine the one of the first move may come after the mark.
    seen = []

    def probe():
        found = re.findall(event % re.escape(client), seat.weston.protocol()[mark:])
        seen.append(found[-1] if found else None)
        return seen[-1] if len(seen) >= 4 and seen[-1] is not None and len(set(seen[-4:])) == 1 else None
    x, y = poll("the pointer over the reader's window", probe, timeout=10, interval=0.1)
    return INSIDE[0] - round(float(x)), INSIDE[1] - round(float(y))


def asked(seat, client, request, mark=0):
    """True when the client sent `request` (xdg_toplevel.move, say) after log offset `mark`."""
    interface, name = request.split(".")
    return re.search(r"client %s rq %s@\d+\.%s\(" % (re.escape(client), interface, name),
                     seat.weston.protocol()[mark:]) is not None


def check_title_bar(args, seat, tmp, settings, place, find_named, caret_of):
    """Lirabo's own title bar under a real pointer (see the module's notes).
    Returns what it found."""
    env = dict(seat.env, LIRABO_IDLE_SAVE_MS="600000")  # only 关闭 stores the place
    mark = len(seat.weston.protocol())
    log_path = os.path.join(tmp, "lirabo-bar.log")
    reader = start_reader(args, env, tmp, "lirabo-bar.log")
    try:
        def buttons():
            found = find_named(reader.pid)
            return found if "最小化" in found and "关闭" in found else None
        try:
            named = poll("the title bar's 最小化 and 关闭", buttons, timeout=30)
        except Failure:
            raise Failure("no 最小化 and 关闭 in the window: it has %s" % sorted(find_named(reader.pid)))
        for name in named:
            if any(word in name for word in ("最大化", "还原", "全屏", "Maximi", "Restore", "Full")):
                raise Failure("the window offers %r" % name)
        client = poll("the reader's client", lambda: reader_client(seat.weston.protocol()[mark:]))
        # The accessible names may come before weston has logged the window's sizes.
        def sizes():
            found = (requests(seat.weston.protocol(), client, "xdg_surface.set_window_geometry")[-1:] +
                     requests(seat.weston.protocol(), client, "xdg_toplevel.set_max_size")[-1:])
            return found if len(found) == 2 else None
        (_, _, width, height), one_size = poll("the reader's window geometry and one size", sizes)
        if (width, height) != one_size:
            raise Failure("a frame around the window: it maps at %dx%d" % (width, height))
        origin = window_origin(seat, client)
        mx, my, mw, mh = named["最小化"]
        cx, cy, cw, ch = named["关闭"]
        bar_y = origin[1] + cy + ch // 2
        caption = (origin[0] + 80, bar_y)

        # Where a title bar keeps its maximise button (left of 最小化), and its
        # caption, where a double click commonly maximises: neither maximises.
        clicked = len(seat.weston.protocol())
        for spot in ((origin[0] + mx - mw // 2, bar_y), caption):
            seat.click(*spot)
            time.sleep(0.6)
            seat.click(*spot, times=2)
            time.sleep(0.6)
        time.sleep(0.5)
        if asked(seat, client, "xdg_toplevel.set_maximized", clicked):
            raise Failure("a click on the title bar asked to be maximised")
        if reader.poll() is not None:
            raise Failure("the reader ended (%r) after clicks on its title bar: %s"
                          % (reader.returncode, open(log_path, errors="replace").read()))

        # The keys are still the reading view's.
        seat.xdotool("key", "Next")
        moved_to = poll("Page Down to move the caret", lambda: (lambda c: c if c and c > place else None)(
            caret_of(reader.pid)), timeout=10)

        # Dragging the bar moves the window.
        dragged = len(seat.weston.protocol())
        step = (60, 40)
        seat.point(*caption)
        seat.xdotool("mousedown", 1)
        # The pointer moves once weston has the move under way: motion before
        # it (a busy machine) would be the window's, not the move's.
        poll("xdg_toplevel.move after a press on the bar", lambda: asked(seat, client, "xdg_toplevel.move", dragged))
        for i in range(1, 11):
            seat.point(caption[0] + step[0] * i // 10, caption[1] + step[1] * i // 10)
            time.sleep(0.03)
        seat.xdotool("mouseup", 1)
        wanted = (origin[0] + step[0], origin[1] + step[1])
        try:
            poll("the window moved with the pointer", lambda: window_origin(seat, client) == wanted, timeout=5)
        except Failure:
            raise Failure("dragged by %s from %s, the window is at %s"
                          % (step, origin, window_origin(seat, client)))

        # 关闭: the window's own close, the place it reached stored.
        seat.click(wanted[0] + cx + cw // 2, wanted[1] + cy + ch // 2)
        try:
            reader.wait(20)
        except subprocess.TimeoutExpired:
            raise Failure("关闭 did not end the reader")
        if reader.returncode != 0:
            raise Failure("关闭 ended the reader with %r: %s"
                          % (reader.returncode, open(log_path, errors="replace").read()[-3000:]))
        with open(settings, encoding="utf-8") as f:
            stored = f.read()
        if "recentfilesp=%d;" % moved_to not in stored:
            raise Failure("关闭 did not store the place %d: %r" % (moved_to, stored))
        errors = open(log_path, encoding="utf-8", errors="replace").read()
        if "protocol error" in errors.lower() or asked(seat, client, "xdg_toplevel.set_maximized"):
            raise Failure("a protocol error or a maximised state: " + errors)

        # 最小化, once more from the start: weston has no way to bring it back.
        mark = len(seat.weston.protocol())
        reader = start_reader(args, env, tmp, "lirabo-bar.log")
        poll("the title bar again", buttons, timeout=30)
        client = poll("the reader's client", lambda: reader_client(seat.weston.protocol()[mark:]))
        origin = window_origin(seat, client)
        seat.click(origin[0] + mx + mw // 2, origin[1] + my + mh // 2)
        poll("xdg_toplevel.set_minimized after 最小化", lambda: asked(seat, client, "xdg_toplevel.set_minimized"))
        if reader.poll() is not None:
            raise Failure("the reader ended after 最小化 (%r)" % reader.returncode)
        return "its title bar: %dx%d, no maximise, dragged by %s, closed at %d, minimised" % (
            width, height, step, moved_to)
    finally:
        end_process(reader)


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

        def find_named(pid):
            """The window's buttons by name, each with its box in the window."""
            named = {}
            try:
                for app in pyatspi.Registry.getDesktop(0):
                    if app is None or app.get_process_id() != pid:
                        continue
                    for button in pyatspi.utils.findAllDescendants(
                            app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_PUSH_BUTTON):
                        box = button.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
                        named[button.name] = (box.x, box.y, box.width, box.height)
            except Exception:
                return {}
            return named

        def caret_of(pid):
            view = find_view(pid)
            return view.queryText().caretOffset if view else None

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
        # Frameless, its own title bar inside: the geometry is that size.
        if (width, height) != maxs[-1]:
            raise Failure("the window maps at %dx%d, its size is %s" % (width, height, maxs[-1]))
        if re.search(r"client %s rq xdg_toplevel@\d+\.set_maximized" % re.escape(client), log):
            raise Failure("the window asked to be maximised")

        # The window grew by its title bar; the reading view kept its size.
        box = view.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        if (box.width, box.height) != (990, 670) or box.y + box.height > height:
            raise Failure("the reading view is %dx%d at %d in a window %d high"
                          % (box.width, box.height, box.y, height))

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
        small = check_small_output(args, env, tmp)
        seat = Seat(env, tmp)
        why = seat.start()
        try:
            if why:
                seated = "the clipboard and the title bar not checked: " + why
            else:
                seated = "%s; %s" % (check_clipboard(args, seat, tmp, text, place, find_view),
                                     check_title_bar(args, seat, tmp, settings, place, find_named, caret_of))
        finally:
            seat.stop()
        print("wayland: mapped at %dx%d (one size %s), opened at %d; %s; %s"
              % (width, height, maxs[-1], caret, small, seated))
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
    return rerun_in_session_bus(__file__, ["--lirabo", args.lirabo,
                                           "--clipboard-reader", args.clipboard_reader])


if __name__ == "__main__":
    sys.exit(main())

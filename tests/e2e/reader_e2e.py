#!/usr/bin/env python3
"""Lirabo end to end, as a person uses it, under a real X server.

Starts Xvfb on a free display, then the built reader with its own settings
folder, and drives it with real X input only:
  * input through the XTEST extension (xdotool): clicks on the menu bar, keys,
    a double click in the recent-files dialog;
  * a real XDND drop: a separate process (lirabo_drag_source) starts a QDrag
    when the pointer goes down in its window; the pointer is moved over the
    reading view and released, and the X server carries the XDND messages
    between the two processes;
  * real close requests: a WM_PROTOCOLS/WM_DELETE_WINDOW ClientMessage sent to
    the reader's top-level window, the message a window manager sends when the
    close box is pressed.
After each step it reads tini.ini and the screen (xwd -root). The window's
WM_CLASS (xprop) is the desktop entry's StartupWMClass and "Lirabo".

Exits 0 when all steps pass, 1 on the first failure (screenshots of the failing
step are left in --artifacts), 77 when no X server can be started here.
"""

import argparse
import collections
import ctypes
import ctypes.util
import os
import queue
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
CLIENT_W, CLIENT_H = 1008, 672
VIEW = (8, 0, 990, 670)  # the reading view inside the client area


class Failure(Exception):
    pass


def poll(what, probe, timeout=15.0, interval=0.05):
    """Calls probe() until it returns something true; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def end_process(proc, wait=10):
    """Ends a child of the test: asked to, then killed if it has not gone within `wait` s."""
    if proc and proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(wait)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def rerun_in_session_bus(script, arguments):
    """Runs `script --inner arguments` again inside a D-Bus session of its own, with a
    Python that has pyatspi (a Debian package: the system's Python has it when this
    one doesn't). Returns its exit code, or SKIP where there is no dbus-run-session."""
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
        return subprocess.run([runner, "--", python, os.path.abspath(script), "--inner"] + arguments,
                              timeout=240).returncode
    except subprocess.TimeoutExpired:
        print("FAIL: timed out")
        return 1


# --------------------------------------------------------------------- images

class Image:
    """Pixels as rows of 0xRRGGBB ints, read from xwd's ZPixmap output."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    @staticmethod
    def from_xwd(data, rect=None):
        """Reads the rectangle (x, y, w, h) of an xwd dump, or all of it."""
        fields = struct.unpack(">25I", data[:100])
        header_size, _, pixmap_format, depth, width, height = fields[:6]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        masks = fields[14:17]
        ncolors = fields[19]
        if pixmap_format != 2 or depth != 24 or bits_per_pixel not in (24, 32):
            raise Failure("unexpected xwd format %d, %d bpp, depth %d" % (pixmap_format, bits_per_pixel, depth))
        if masks != (0xFF0000, 0xFF00, 0xFF):
            raise Failure("unexpected visual masks %r" % (masks,))
        x, y, w, h = rect or (0, 0, width, height)
        if x < 0 or y < 0 or x + w > width or y + h > height:
            raise Failure("region %r is off the screen" % (rect,))
        step = bits_per_pixel // 8
        # Byte offsets of red, green and blue inside one pixel.
        r, g, b = (2, 1, 0) if byte_order == 0 else ((1, 2, 3) if step == 4 else (0, 1, 2))
        offset = header_size + ncolors * 12
        rows = []
        for row_y in range(y, y + h):
            start = offset + row_y * bytes_per_line + x * step
            line = data[start:start + w * step]
            reds, greens, blues = line[r::step], line[g::step], line[b::step]
            rows.append(tuple((p << 16) | (q << 8) | t for p, q, t in zip(reds, greens, blues)))
        return Image(w, h, rows)

    def background(self):
        """The most common colour: what the view is filled with."""
        counts = collections.Counter()
        for row in self.rows[::3]:
            counts.update(row[::3])
        return counts.most_common(1)[0][0]

    def differing(self, other):
        """The pixels where two crops of the same size differ, as (x, y)."""
        out = []
        for y, (a, b) in enumerate(zip(self.rows, other.rows)):
            if a != b:
                out.extend((x, y) for x, (p, q) in enumerate(zip(a, b)) if p != q)
        return out

    def __eq__(self, other):
        return isinstance(other, Image) and self.rows == other.rows

    def save_png(self, path):
        raw = bytearray()
        for row in self.rows:
            packed = struct.pack(">%dI" % self.width, *row)
            line = bytearray(3 * self.width)
            line[0::3], line[1::3], line[2::3] = packed[1::4], packed[2::4], packed[3::4]
            raw += b"\x00" + line

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def rgb(value):
    return "#%06X" % value


# ------------------------------------------------------------------ X display

class XServer:
    def __init__(self, tmp, size="1600x1000"):
        self.size = size
        self.proc = None
        self.display = None
        self.tmp = tmp

    def start(self):
        xvfb = shutil.which("Xvfb")
        if not xvfb:
            return False
        read_fd, write_fd = os.pipe()
        try:
            self.proc = subprocess.Popen(
                [xvfb, "-displayfd", str(write_fd), "-screen", "0", self.size + "x24", "-nolisten", "tcp",
                 "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.tmp, "xvfb.log"), "w"))
        except OSError:
            return False
        finally:
            os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        os.set_blocking(read_fd, False)
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            try:
                chunk = os.read(read_fd, 16)
                if not chunk:
                    break
                number += chunk
            except BlockingIOError:
                if self.proc.poll() is not None:
                    break
                time.sleep(0.05)
        os.close(read_fd)
        if not number.strip().isdigit():
            self.stop()
            return False
        self.display = ":" + number.strip().decode()
        return True

    def stop(self):
        end_process(self.proc)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class Xlib:
    """The few Xlib calls xdotool lacks: the close request and the focus."""

    def __init__(self, display):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        self.lib = ctypes.CDLL(name)
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                        ctypes.c_void_p]
        self.lib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure("cannot open display " + display)

    def close_request(self, window):
        """What a window manager sends when the close box is pressed."""
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.lib.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.lib.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not self.lib.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(event)):
            raise Failure("XSendEvent failed")
        self.lib.XSync(self.dpy, 0)

    def focus(self, window):
        self.lib.XSetInputFocus(self.dpy, window, 1, 0)  # RevertToPointerRoot, CurrentTime
        self.lib.XSync(self.dpy, 0)

    def unfocus(self):
        self.focus(1)  # PointerRoot: keys go to whatever is under the pointer

    def close(self):
        self.lib.XCloseDisplay(self.dpy)


# --------------------------------------------------------------------- driver

class Session:
    def __init__(self, args, tmp, display, scale=1):
        self.args = args
        self.scale = scale  # the device pixel ratio the reader runs at
        self.tmp = tmp
        self.display = display
        self.config = os.path.join(tmp, "config")
        self.ini = os.path.join(self.config, "lirabo", "tini.ini")
        self.env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=self.config, HOME=tmp,
                        XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"), QT_QPA_PLATFORM="xcb",
                        LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for key in ("QT_IM_MODULE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "XAUTHORITY",
                    "WAYLAND_DISPLAY", "XMODIFIERS"):
            self.env.pop(key, None)
        if scale != 1:
            self.env["QT_SCALE_FACTOR"] = str(scale)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.x = Xlib(display)
        self.reader = None
        self.window = None
        self.step = "start"
        self.shots = 0

    # X helpers
    def xdotool(self, *words):
        # Window names come as X gives them, in UTF-8, whatever the test's own locale.
        result = subprocess.run(["xdotool", *map(str, words)], env=self.env, capture_output=True,
                                encoding="utf-8", timeout=30)
        return result.stdout

    def windows_of(self, pid):
        out = self.xdotool("search", "--onlyvisible", "--pid", pid)
        found = []
        for wid in out.split():
            geometry = {}
            for line in self.xdotool("getwindowgeometry", "--shell", wid).splitlines():
                key, _, value = line.partition("=")
                geometry[key] = int(value) if value.lstrip("-").isdigit() else value
            if "WIDTH" in geometry:
                found.append((int(wid), geometry["X"], geometry["Y"], geometry["WIDTH"], geometry["HEIGHT"]))
        return found

    def screen_width(self):
        return int(self.xdotool("getdisplaygeometry").split()[0])

    def name_of(self, wid):
        return self.xdotool("getwindowname", wid).rstrip("\n")

    def grab(self, rect=None):
        """The screen, or the rectangle (x, y, w, h) of it, as it is now."""
        data = subprocess.run(["xwd", "-root", "-silent", "-display", self.display], capture_output=True,
                              timeout=30, check=True).stdout
        return Image.from_xwd(data, rect)

    def grab_window(self, wid):
        """One window's own contents."""
        data = subprocess.run(["xwd", "-id", str(wid), "-silent", "-display", self.display], capture_output=True,
                              timeout=30, check=True).stdout
        return Image.from_xwd(data)

    def shoot(self, label, image=None):
        os.makedirs(self.args.artifacts, exist_ok=True)
        self.shots += 1
        path = os.path.join(self.args.artifacts, "%02d-%s.png" % (self.shots, label))
        if image is None:
            _, x, y, w, h = self.window
            image = self.grab((x, y, w, h))
        image.save_png(path)
        return path

    # the reader's window and its parts, in root coordinates
    def main_window(self):
        for wid, x, y, w, h in self.windows_of(self.reader.pid):
            if w == CLIENT_W * self.scale and h > CLIENT_H * self.scale:
                return wid, x, y, w, h
        return None

    def menu_height(self):
        return self.window[4] - CLIENT_H * self.scale

    def view_rect(self):
        _, x, y, _, _ = self.window
        k = self.scale
        return x + VIEW[0] * k, y + self.menu_height() + VIEW[1] * k, VIEW[2] * k, VIEW[3] * k

    def view(self):
        return self.grab(self.view_rect())

    def settled_view(self, timeout=15.0):
        """The view once two grabs in a row are the same."""
        previous = [self.view()]

        def probe():
            time.sleep(0.15)
            now = self.view()
            same = now == previous[0]
            previous[0] = now
            return now if same else None

        return poll("the view to stop changing", probe, timeout, interval=0)

    def caption(self):
        return self.name_of(self.window[0])

    def wait_caption(self, text):
        poll("the caption %r (it is %r)" % (text, self.caption()), lambda: self.caption() == text)

    def release_focus(self):
        """Takes the keyboard focus off the reader so no caret blinks in the view."""
        self.xdotool("mousemove", 1590, 990)
        self.x.unfocus()

    def focus_reader(self):
        _, x, y, w, h = self.window
        vx, vy, vw, vh = self.view_rect()
        self.xdotool("mousemove", vx + vw // 2, vy + vh // 2)
        self.x.focus(self.window[0])
        poll("the keyboard focus on the reader", lambda: self.xdotool("getwindowfocus").strip() == str(self.window[0]))

    # the settings file
    def settings(self):
        if not os.path.exists(self.ini):
            return None
        values, section = {}, None
        with open(self.ini, encoding="utf-8") as f:
            for line in f.read().splitlines():
                line = line.strip()
                if line.startswith("[") and line.endswith("]"):
                    section = line[1:-1]
                elif "=" in line and section == "group0":
                    key, _, value = line.partition("=")
                    values[key.strip()] = value.strip()
        return values

    def expect_settings(self, files, positions, lastindex, timeout=10):
        # Saves land off the window's thread: the file may follow the action shortly.
        deadline = time.monotonic() + timeout
        while True:
            try:
                return self.settings_now(files, positions, lastindex)
            except Failure:
                if time.monotonic() >= deadline:
                    raise
                time.sleep(0.05)

    def settings_now(self, files, positions, lastindex):
        got = self.settings()
        if got is None:
            raise Failure("tini.ini was not written")
        want = {"recentfiles": files, "lastindex": str(lastindex)}
        for key, value in want.items():
            if got.get(key) != value:
                raise Failure("tini.ini %s=%r, expected %r (whole group0: %r)" % (key, got.get(key), value, got))
        if callable(positions):
            if not positions(got.get("recentfilesp")):
                raise Failure("tini.ini recentfilesp=%r is not as expected" % got.get("recentfilesp"))
        elif got.get("recentfilesp") != positions:
            raise Failure("tini.ini recentfilesp=%r, expected %r" % (got.get("recentfilesp"), positions))
        return got

    # starting and closing
    def start(self):
        log = open(os.path.join(self.tmp, "lirabo.log"), "a")
        self.reader = subprocess.Popen([self.args.lirabo], env=self.env, stdout=log, stderr=log, cwd=self.tmp,
                                       start_new_session=True)
        self.window = poll("the reader's window", self.main_window, timeout=30)
        if self.window[3] != CLIENT_W * self.scale or self.menu_height() <= 0:
            raise Failure("window is %dx%d" % (self.window[3], self.window[4]))

    def close(self):
        self.x.close_request(self.window[0])
        try:
            code = self.reader.wait(20)
        except subprocess.TimeoutExpired:
            raise Failure("the reader did not end after a close request")
        if code != 0:
            raise Failure("the reader ended with %d after a close request" % code)
        self.reader = None

    def kill(self):
        if self.reader and self.reader.poll() is None:
            os.killpg(self.reader.pid, signal.SIGKILL)
            self.reader.wait()

    # input
    def drop(self, path):
        """Drags `path` from a separate process, releases it over the reading view
        and waits for the reader to show it."""
        # The source runs unscaled in the screen's top right corner, clear of the reader.
        env = dict(self.env)
        env.pop("QT_SCALE_FACTOR", None)
        source = subprocess.Popen([self.args.drag_source, path, str(self.screen_width() - 200), "60"], env=env,
                                  stdout=subprocess.PIPE, stderr=open(os.path.join(self.tmp, "drag-source.log"), "a"), text=True)
        said = queue.Queue()
        threading.Thread(target=lambda: [said.put(line.strip()) for line in source.stdout], daemon=True).start()

        def expect(word, timeout):
            try:
                while True:
                    line = said.get(timeout=timeout)
                    if line.startswith(word):
                        return line
            except queue.Empty:
                return None

        try:
            if not expect("ready", 20):
                raise Failure("the drag source did not show its window")
            swin = poll("the drag source's window", lambda: self.windows_of(source.pid))[0]
            sx, sy = swin[1] + swin[3] // 2, swin[2] + swin[4] // 2
            for attempt in range(3):
                self.xdotool("mousemove", sx, sy)
                self.xdotool("mousedown", 1)
                if expect("dragging", 5):
                    break
                self.xdotool("mouseup", 1)
            else:
                raise Failure("a press in the drag source did not start a drag")
            vx, vy, vw, vh = self.view_rect()
            tx, ty = vx + vw // 2, vy + vh // 3
            # A path of small moves, as a hand makes; XdndPosition goes out on each.
            for i in range(1, 21):
                self.xdotool("mousemove", sx + (tx - sx) * i // 20, sy + (ty - sy) * i // 20)
                time.sleep(0.02)
            for i in range(5):
                self.xdotool("mousemove", tx + i, ty + i)
                time.sleep(0.05)
            self.xdotool("mouseup", 1)
            result = expect("dropped:", 15)
            if result is None:
                raise Failure("the drag did not end on release")
            if result != "dropped: copy":
                raise Failure("the reader did not take the drop (%s)" % result)
            # The reader fetches the file list from the source after the drop.
            self.wait_caption(path)
        finally:
            end_process(source)

    def menu(self, row):
        """Opens 操作 with a click on the menu bar and picks its row-th item with the keys."""
        _, x, y, w, h = self.window
        before = {win[0] for win in self.windows_of(self.reader.pid)}
        self.xdotool("mousemove", x + 16 * self.scale, y + self.menu_height() // 2)
        self.xdotool("click", 1)
        popup = poll("the 操作 menu to open",
                     lambda: [win for win in self.windows_of(self.reader.pid) if win[0] not in before])[0]
        self.xdotool("key", *(["Down"] * row), "Return")
        poll("the menu to close", lambda: popup[0] not in {win[0] for win in self.windows_of(self.reader.pid)})


# ---------------------------------------------------------------------- steps

def write_fixtures(folder):
    """A long Chinese novel and a short second document, both UTF-8 plain text."""
    novel = os.path.join(folder, "novel.txt")
    lines = ["第%d章 春江潮水连海平，海上明月共潮生。滟滟随波千万里，何处春江无月明！" % (i + 1) for i in range(600)]
    with open(novel, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    notes = os.path.join(folder, "notes.txt")
    with open(notes, "w", encoding="utf-8") as f:
        f.write("读书笔记\n" + "江畔何人初见月？江月何年初照人？\n" * 5)
    return novel, notes


def run(args, tmp, display):
    s = Session(args, tmp, display)
    novel, notes = write_fixtures(tmp)
    try:
        s.step = "first-run"
        s.start()
        if s.caption() != "Lirabo":
            raise Failure("first caption is %r" % s.caption())
        # The desktop finds the window's entry by its WM_CLASS instance (StartupWMClass).
        wm_class = subprocess.run(["xprop", "-display", display, "-id", str(s.window[0]), "WM_CLASS"],
                                  capture_output=True, text=True, timeout=30).stdout.strip()
        with open(os.path.join(HERE, "..", "..", "resources", "lirabo.desktop"), encoding="utf-8") as f:
            entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        if wm_class != 'WM_CLASS(STRING) = "%s", "Lirabo"' % entry["StartupWMClass"]:
            raise Failure("the window's %s, the desktop entry's StartupWMClass %s"
                          % (wm_class, entry["StartupWMClass"]))
        s.shoot("first-run")
        s.close()
        s.expect_settings("", "", 0)

        s.step = "drop"
        s.start()
        s.drop(novel)
        s.wait_caption(novel)
        s.expect_settings(novel + ";", "0;", 0)
        s.release_focus()
        top = s.settled_view()
        s.shoot("dropped")

        s.step = "scroll"
        s.focus_reader()
        s.xdotool("key", "Next", "Next", "Next")
        s.release_focus()
        poll("Page Down to move the view", lambda: s.view() != top)
        scrolled = s.settled_view()
        s.shoot("scrolled", )
        s.close()
        got = s.expect_settings(novel + ";", lambda p: p and p.endswith(";") and int(p[:-1]) > 0, 0)
        position = got["recentfilesp"]

        s.step = "restart"
        s.start()
        s.wait_caption(novel)
        s.release_focus()
        try:
            poll("the view to come back at the same place", lambda: s.view() == scrolled, timeout=15)
        except Failure:
            now = s.view()
            s.shoot("before-close", scrolled)
            s.shoot("after-restart", now)
            raise Failure("the view after restarting differs from the one before closing in %d pixels"
                          % len(now.differing(scrolled)))
        s.shoot("restarted")

        s.step = "night"
        s.menu(2)  # 夜间模式
        night = poll("the night background", lambda: s.view().background() == 0x000000 and s.view())
        s.shoot("night")
        text = collections.Counter(p for row in night.rows for p in row if p != 0)
        if not text or 0xF0F0F0 not in text:
            raise Failure("night text is not #F0F0F0 (colours seen: %s)"
                          % ", ".join(rgb(c) for c, _ in text.most_common(5)))

        s.step = "day"
        s.menu(3)  # 日间模式
        day = poll("the day background", lambda: s.view().background() not in (0x000000,) and s.view())
        s.shoot("day")
        if day.background() != top.background():
            raise Failure("day background %s is not the first one %s" % (rgb(day.background()), rgb(top.background())))

        s.step = "recent-files"
        s.drop(notes)
        s.wait_caption(notes)
        # A drop writes the new list at once; the index of the shown entry is written on close.
        s.expect_settings(novel + ";" + notes + ";", lambda p: p == position + "0;", 0)
        s.menu(1)  # 最近浏览
        main = s.window[0]
        dialog = poll("the 最近浏览 dialog", lambda: [w for w in s.windows_of(s.reader.pid) if w[0] != main])[0]
        if s.name_of(dialog[0]) != "最近浏览":
            raise Failure("the dialog's caption is %r" % s.name_of(dialog[0]))
        poll("the dialog to paint its list", lambda: s.grab_window(dialog[0]).background() != 0x000000)
        s.shoot("recent-files", s.grab_window(dialog[0]))
        # The first item of the icon list is the novel: its icon sits at the list's top left.
        s.xdotool("mousemove", dialog[1] + 40, dialog[2] + 8 + 24)
        s.xdotool("click", "--repeat", 2, "--delay", 80, 1)
        s.wait_caption(novel)
        s.x.close_request(dialog[0])
        poll("the dialog to close", lambda: dialog[0] not in {w[0] for w in s.windows_of(s.reader.pid)})
        s.release_focus()
        poll("the novel to reopen at its place", lambda: s.view() == scrolled, timeout=15)

        s.step = "clear"
        s.menu(4)  # 清空历史
        poll("the cleared history in tini.ini",
             lambda: (s.settings() or {}).get("lastindex") == "-1")
        s.expect_settings("", "", -1)
        s.close()
        s.expect_settings("", "", -1)

        s.step = "after-clear"
        s.start()
        if s.caption() != "Lirabo":
            raise Failure("after clearing, the caption is %r" % s.caption())
        s.close()

        two_windows(s, Session(args, tmp, display), novel, notes)
    except Failure as e:
        try:
            if s.reader:
                print("screenshot:", s.shoot(s.step + "-failed"))
        except Exception:
            pass
        raise Failure("[%s] %s" % (s.step, e))
    finally:
        s.kill()
        s.x.close()


def two_windows(s, t, novel, notes):
    """Two instances of the reader on one settings file: neither loses what the
    other read, and the place is stored while reading, so a kill loses nothing."""
    try:
        # Window T adds two documents and closes; window S, open since before, closes.
        s.step = "two-windows"
        s.start()
        t.start()  # the last one started is on top, where the drops go
        t.drop(novel)
        t.drop(notes)
        t.close()
        s.close()  # S shows nothing: T's current document stays the one to reopen
        s.expect_settings(novel + ";" + notes + ";", "0;0;", 1)

        # S reads on and its place is stored a moment after the view stops; T,
        # idle in the background, closes without putting the old place back;
        # then S is killed: the place is kept.
        s.step = "idle-save"
        for session in (s, t):
            session.env["LIRABO_IDLE_SAVE_MS"] = "300"
        t.start()
        s.start()
        s.drop(novel)
        s.focus_reader()
        s.xdotool("key", "Next", "Next", "Next")
        s.release_focus()
        got = poll("the place stored while reading",
                   lambda: (s.settings() or {}).get("recentfilesp", "0;0;") != "0;0;" and s.settings())
        place = got["recentfilesp"]
        if not place.endswith(";0;") or int(place.split(";")[0]) <= 0:
            raise Failure("the stored positions are %r" % place)
        if got["lastindex"] != "0":
            raise Failure("the idle save stored lastindex %r" % got["lastindex"])
        t.close()  # T shows the notes: the last to save sets lastindex
        s.expect_settings(novel + ";" + notes + ";", place, 1)
        s.kill()
        s.reader = None
        s.expect_settings(novel + ";" + notes + ";", place, 1)
    finally:
        for session in (s, t):
            session.env.pop("LIRABO_IDLE_SAVE_MS", None)
        t.kill()
        t.x.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lirabo", required=True)
    parser.add_argument("--drag-source", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    for tool in ("xdotool", "xwd", "xprop"):
        if not shutil.which(tool):
            print("SKIP: %s is not installed" % tool)
            return SKIP
    shutil.rmtree(args.artifacts, ignore_errors=True)
    tmp = tempfile.mkdtemp(prefix="lirabo-e2e-")
    server = XServer(tmp)
    try:
        if not server.start():
            print("SKIP: Xvfb could not start")
            return SKIP
        run(args, tmp, server.display)
        print("e2e: all steps passed")
        return 0
    except Failure as e:
        print("FAIL:", e)
        log = os.path.join(tmp, "lirabo.log")
        if os.path.exists(log):
            sys.stdout.write(open(log, errors="replace").read()[-4000:])
        log = os.path.join(tmp, "drag-source.log")
        if os.path.exists(log):
            sys.stdout.write(open(log, errors="replace").read()[-4000:])
        return 1
    finally:
        server.stop()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""What a screen reader gets from Lirabo, through the real AT-SPI bus.

Starts Xvfb, a private D-Bus session with the AT-SPI bus in it, then the built
reader on a document; finds the reading view in Lirabo's accessible tree with
pyatspi, as Orca does, reads the line at the caret, presses Page Down (real X
input through xdotool) and reads the line at the caret again. It also times
the calls a screen reader makes while reading a page, checks that the view is
named after its document and alone has the focus, and that typing and
Backspace send text-changed events saying what went in and out, where.

Exits 0 when all checks pass, 1 on a failure, 77 when Xvfb, the D-Bus session
or the AT-SPI bus can't be started here, or pyatspi is missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from reader_e2e import XServer, poll, Failure, end_process, rerun_in_session_bus  # noqa: E402


def inner(args):
    """Runs inside the private D-Bus session."""
    try:
        import pyatspi
    except ImportError:
        print("SKIP: pyatspi is missing")
        return SKIP
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.path.exists(launcher) or not shutil.which("xdotool"):
        print("SKIP: no AT-SPI bus launcher or xdotool")
        return SKIP
    tmp = tempfile.mkdtemp(prefix="lirabo-a11y-")
    xserver = XServer(tmp)
    if not xserver.start():
        print("SKIP: Xvfb could not start")
        return SKIP
    env = dict(os.environ, DISPLAY=xserver.display, XDG_CONFIG_HOME=os.path.join(tmp, "config"), HOME=tmp,
               XDG_RUNTIME_DIR=os.path.join(tmp, "runtime"), QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    os.environ["DISPLAY"] = xserver.display
    bus = subprocess.Popen([launcher, "--launch-immediately"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    reader = None
    try:
        lines = ["第%d段：少年背着书箱，沿着崎岖的山路慢慢向前走去。天色渐渐暗了下来。" % i for i in range(3000)]
        text = "\n".join(lines) + "\n"
        document = os.path.join(tmp, "novel.txt")
        with open(document, "w", encoding="utf-8") as f:
            f.write(text)
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "lirabo"))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "lirabo", "tini.ini"), "w", encoding="utf-8") as f:
            f.write("[group0]\nrecentfiles=%s;\nrecentfilesp=0;\nlastindex=0\n" % document)
        reader = subprocess.Popen([os.path.abspath(args.lirabo)], env=env, cwd=tmp, stdout=subprocess.DEVNULL,
                                  stderr=open(os.path.join(tmp, "lirabo.log"), "w"))

        def find_view():
            try:
                desktop = pyatspi.Registry.getDesktop(0)
                for app in desktop:
                    if app is None or app.get_process_id() != reader.pid:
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
            view = poll("the reading view in the accessible tree", find_view, timeout=30)
        except Failure:
            if reader.poll() is None and not pyatspi.Registry.getDesktop(0).childCount:
                print("SKIP: the AT-SPI bus does not answer here")
                return SKIP
            raise
        tx = view.queryText()
        if tx.characterCount != len(text):
            raise Failure("characterCount %d, the document has %d" % (tx.characterCount, len(text)))
        if tx.caretOffset != 0:
            raise Failure("the caret is at %d at the start" % tx.caretOffset)
        line, start, end = tx.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)
        if start != 0 or not text.startswith(line) or not line:
            raise Failure("the first line reads %r (%d, %d)" % (line, start, end))
        if tx.getText(0, 5) != text[:5]:
            raise Failure("getText(0, 5) is %r" % tx.getText(0, 5))
        view.queryEditableText()  # typing is open to it too

        # Page Down through real X input; the caret moves with the page.
        window = poll("the reader's window", lambda: subprocess.run(
            ["xdotool", "search", "--name", "novel.txt"], env=env, capture_output=True,
            text=True).stdout.split())
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], env=env, check=False)
        subprocess.run(["xdotool", "key", "--window", window[0], "Next"], env=env, check=True)
        caret = poll("the caret after Page Down", lambda: tx.caretOffset if tx.caretOffset > 0 else None)
        line, start, end = tx.getTextAtOffset(caret, pyatspi.TEXT_BOUNDARY_LINE_START)
        if start != caret or text[start:end] != line or not line:
            raise Failure("after Page Down the caret at %d reads %r (%d, %d)" % (caret, line, start, end))
        paragraph = text[:caret].count("\n")
        if not line.startswith("第%d段" % paragraph):
            raise Failure("after Page Down the line is %r, expected paragraph %d" % (line, paragraph))

        # What reading a page costs: the calls Orca makes for each line (text at the caret by
        # line, a word, a character, the caret, the count, the line's box).
        calls = 0
        began = time.monotonic()
        offset = caret
        for _ in range(20):
            line, start, end = tx.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
            tx.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_WORD_START)
            tx.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_CHAR)
            tx.caretOffset
            tx.characterCount
            tx.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
            calls += 6
            offset = end
        spent = time.monotonic() - began
        print("a page of 20 lines: %d calls in %.1f ms (%.2f ms a call, bus included)"
              % (calls, spent * 1000, spent * 1000 / calls))

        # The view is named after its document, and it alone has the focus.
        if view.name != document:
            raise Failure("the view is named %r, not after its document" % view.name)
        app = view.getApplication()
        focused = []
        pending = [app]
        while pending:
            node = pending.pop()
            if node is None:
                continue
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                focused.append("%s %r" % (node.getRoleName(), node.name))
            pending.extend(node[i] for i in range(node.childCount))
        if len(focused) != 1:
            raise Failure("%d objects say they have the focus: %s" % (len(focused), focused))

        # Typing and Backspace tell what they inserted and removed, where.
        from gi.repository import GLib
        told = []
        def on_text_changed(event):
            told.append((event.type, event.detail1, event.detail2, event.any_data))
        pyatspi.Registry.registerEventListener(on_text_changed, "object:text-changed")

        def heard(kind):
            while GLib.MainContext.default().iteration(False):
                pass
            return [t for t in told if t[0].endswith(kind)] or None

        caret = tx.caretOffset
        subprocess.run(["xdotool", "type", "--window", window[0], "x"], env=env, check=True)
        inserted = poll("a text-inserted event", lambda: heard("insert"), timeout=10)
        if inserted[-1][1:] != (caret, 1, "x"):
            raise Failure("typing x at %d told %r" % (caret, inserted[-1]))
        subprocess.run(["xdotool", "key", "--window", window[0], "BackSpace"], env=env, check=True)
        removed = poll("a text-removed event", lambda: heard("delete"), timeout=10)
        if removed[-1][1:] != (caret, 1, "x"):
            raise Failure("Backspace after x told %r" % (removed[-1],))
        pyatspi.Registry.deregisterEventListener(on_text_changed, "object:text-changed")
        return 0
    except Failure as e:
        print("FAIL:", e)
        return 1
    finally:
        end_process(reader)
        bus.terminate()
        xserver.stop()
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lirabo", required=True)
    parser.add_argument("--inner", action="store_true")
    args = parser.parse_args()
    if args.inner:
        return inner(args)
    return rerun_in_session_bus(__file__, ["--lirabo", args.lirabo])


if __name__ == "__main__":
    sys.exit(main())

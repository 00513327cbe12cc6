#!/usr/bin/env python3
"""SIGTERM and SIGINT always end the real reader, whatever is on screen.

Runs the built reader on the offscreen platform with its own settings folder:
  * with the start-up error box up (the last document was deleted): the signal
    stores the history and the process ends by that signal;
  * with every save failing (a file where the settings folder goes): the
    reason goes to standard error and the process still ends by that signal.
  * with a failed save's box up (a document given while saves fail), the
    folder mended meanwhile: the signal's save stores the place, and nothing
    on standard error says it may not have.
  * started as `nohup` starts it (SIGHUP ignored): a hangup leaves it running
    and SIGTERM still ends it.
Exits 0 when all pass, 1 on the first failure.
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time


class Failure(Exception):
    pass


def handles(pid, signo):
    """True once the process catches signo (its handler is installed)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return (int(line.split()[1], 16) >> (signo - 1)) & 1 == 1
    except OSError:
        pass
    return False


def run_and_signal(lirabo, config, signo, ignored=(), documents=(), before_signal=None):
    env = dict(os.environ, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="offscreen",
               XDG_DATA_HOME=os.path.join(config, "data"),
               XDG_CACHE_HOME=os.path.join(config, "cache"))

    def ignore():
        for s in ignored:
            signal.signal(s, signal.SIG_IGN)

    proc = subprocess.Popen([lirabo] + list(documents), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            preexec_fn=ignore)
    deadline = time.monotonic() + 30
    while not handles(proc.pid, signo):
        if proc.poll() is not None or time.monotonic() > deadline:
            proc.kill()
            raise Failure("the reader never took the signal (exit %r)" % proc.poll())
        time.sleep(0.02)
    time.sleep(1.0)  # let the start-up finish and its box come up
    for s in ignored:
        proc.send_signal(s)
    time.sleep(0.5 if ignored else 0)
    if proc.poll() is not None:
        raise Failure("the reader ended by itself: %r" % proc.returncode)
    if before_signal is not None:
        before_signal()
    proc.send_signal(signo)
    try:
        _, err = proc.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise Failure("the reader stayed after %s" % signal.Signals(signo).name)
    if proc.returncode != -signo:
        raise Failure("ended with %r, not by %s" % (proc.returncode, signal.Signals(signo).name))
    return err.decode("utf-8", "replace")


def box_up(lirabo, tmp, signo):
    config = os.path.join(tmp, "box-%d" % signo)
    os.makedirs(os.path.join(config, "lirabo"))
    kept = os.path.join(tmp, "kept.txt")
    with open(kept, "w") as f:
        f.write("kept\n")
    gone = os.path.join(tmp, "gone-%d.txt" % signo)
    settings = os.path.join(config, "lirabo", "tini.ini")
    with open(settings, "w") as f:
        # "0x0" reads as 0 and is written back as "0": the file shows the save.
        f.write("[group0]\nrecentfiles=%s;%s;\nrecentfilesp=0;25;\nlastindex=0x0\n" % (gone, kept))
    run_and_signal(lirabo, config, signo)
    with open(settings) as f:
        now = f.read()
    want = "[group0]\nrecentfiles=%s;%s;\nrecentfilesp=0;25;\nlastindex=0\n" % (gone, kept)
    if now != want:
        raise Failure("the history was not stored: %r" % now)


def saves_failing(lirabo, tmp, signo):
    config = os.path.join(tmp, "failing-%d" % signo)
    os.makedirs(config)
    with open(os.path.join(config, "lirabo"), "w") as f:
        f.write("a file where the settings folder goes\n")
    err = run_and_signal(lirabo, config, signo)
    if "Unable to write to tini.ini" not in err:
        raise Failure("no reason on standard error: %r" % err)


def save_box_up(lirabo, tmp, signo):
    config = os.path.join(tmp, "save-box-%d" % signo)
    os.makedirs(config)
    blocker = os.path.join(config, "lirabo")
    with open(blocker, "w") as f:
        f.write("a file where the settings folder goes\n")
    book = os.path.join(tmp, "book-%d.txt" % signo)
    with open(book, "w") as f:
        f.write("book\n")
    err = run_and_signal(lirabo, config, signo, documents=(book,),
                         before_signal=lambda: os.remove(blocker))
    if "may not be stored" in err or "could not be stored" in err:
        raise Failure("standard error says the place was not stored: %r" % err)
    with open(os.path.join(blocker, "tini.ini")) as f:
        now = f.read()
    want = "[group0]\nrecentfiles=%s;\nrecentfilesp=0;\nlastindex=0\n" % book
    if now != want:
        raise Failure("the place was not stored: %r" % now)


def nohup(lirabo, tmp, signo):
    config = os.path.join(tmp, "nohup-%d" % signo)
    os.makedirs(config)
    run_and_signal(lirabo, config, signo, ignored=(signal.SIGHUP,))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lirabo", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="lirabo-signals-") as tmp:
        for case in (box_up, saves_failing, save_box_up, nohup):
            for signo in (signal.SIGTERM, signal.SIGINT):
                name = "%s, %s" % (case.__name__.replace("_", " "), signo.name)
                try:
                    case(args.lirabo, tmp, signo)
                except Failure as e:
                    print("FAIL %s: %s" % (name, e))
                    return 1
                print("ok   %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())

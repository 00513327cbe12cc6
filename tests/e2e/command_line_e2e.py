#!/usr/bin/env python3
"""--help and --version answer without a display; an unknown option is refused.

Runs the built reader with no display at all (no DISPLAY, WAYLAND_DISPLAY or
QT_QPA_PLATFORM), so any case that reached Qt would abort for want of one.
The output must read in the locale's encoding (the suite also runs under
zh_CN.GB18030 and C). Exits 0 when all pass, 1 on the first failure.
"""

import argparse
import locale
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lirabo", required=True)
    parser.add_argument("--version", required=True, dest="want_version")
    args = parser.parse_args()

    home = tempfile.mkdtemp(prefix="lirabo-cli-")
    try:
        return run_cases(args, home)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def run_cases(args, home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_CACHE_HOME=home + "/cache",
               XDG_RUNTIME_DIR=home)
    # C stays ASCII here, as the reader takes it: its texts go out as UTF-8 there.
    encoding = locale.getpreferredencoding(False)
    if encoding.lower() in ("ansi_x3.4-1968", "ascii", "us-ascii"):
        encoding = "utf-8"

    # (arguments, status, what stdout holds, what stderr holds)
    cases = [
        (["--help"], 0, ["Usage: lirabo", "用法", "--version"], []),
        (["-h"], 0, ["Usage: lirabo"], []),
        (["--version"], 0, ["Lirabo " + args.want_version + "\n"], []),
        (["-V"], 0, ["Lirabo " + args.want_version], []),
        # The first of Lirabo's options wins; a document before it is no matter.
        (["some.txt", "--version", "--help"], 0, ["Lirabo "], []),
        # Qt's own options and their values are not Lirabo's to refuse.
        (["-platform", "offscreen", "--style=fusion", "--help"], 0, ["Usage: lirabo"], []),
        (["--frobnicate"], 2, [], ["unknown option '--frobnicate'", "Usage: lirabo", "用法"]),
        (["-x", "--help"], 2, [], ["'-x'"]),
        (["-platform"], 2, [], ["needs a value"]),
    ]
    failures = 0
    for argv, status, out_has, err_has in cases:
        proc = subprocess.run([args.lirabo] + argv, env=env, capture_output=True, timeout=30,
                              stdin=subprocess.DEVNULL)
        try:
            out = proc.stdout.decode(encoding)
            err = proc.stderr.decode(encoding)
        except UnicodeDecodeError as e:
            print("%s: output not in %s: %s" % (argv, encoding, e))
            failures += 1
            continue
        problems = []
        if proc.returncode != status:
            problems.append("exit %d, not %d" % (proc.returncode, status))
        problems += ["stdout lacks %r" % s for s in out_has if s not in out]
        problems += ["stderr lacks %r" % s for s in err_has if s not in err]
        if status == 0 and err:
            problems.append("stderr not empty")
        if status != 0 and out:
            problems.append("stdout not empty")
        if problems:
            failures += 1
            print("%s: %s\n--- stdout\n%s--- stderr\n%s" % (argv, "; ".join(problems), out, err))
    if os.listdir(home):
        print("the reader wrote into its home: %s" % os.listdir(home))
        failures += 1
    if failures:
        return 1
    print("command line: %d cases pass" % len(cases))
    return 0


if __name__ == "__main__":
    sys.exit(main())

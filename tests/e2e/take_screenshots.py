#!/usr/bin/env python3
"""Screenshots of Lirabo showing a Chinese document, for the README.

  take_screenshots.py --lirabo BUILD/lirabo --drag-source BUILD/tests/e2e/lirabo_drag_source --out docs/screenshots

Runs the reader under its own Xvfb at a device pixel ratio of 1 and of 2
(QT_SCALE_FACTOR), drops the document on it as a person would, and saves the
window in day colours and in night colours. The 2x pictures are cropped to the
window's top left part so that each file stays small. Last, at 1x under the
GTK theme Adwaita-dark (Qt's gtk3 platform theme, qt6-gtk-platformtheme), it
saves the window as it opens in its default colours; that picture is skipped,
and said so, where the platform theme is missing.
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reader_e2e as e2e  # noqa: E402

TEXT = """春江花月夜
张若虚

春江潮水连海平，海上明月共潮生。
滟滟随波千万里，何处春江无月明！
江流宛转绕芳甸，月照花林皆似霰。
空里流霜不觉飞，汀上白沙看不见。
江天一色无纤尘，皎皎空中孤月轮。
江畔何人初见月？江月何年初照人？
人生代代无穷已，江月年年望相似。
不知江月待何人，但见长江送流水。
白云一片去悠悠，青枫浦上不胜愁。
谁家今夜扁舟子？何处相思明月楼？
可怜楼上月徘徊，应照离人妆镜台。
玉户帘中卷不去，捣衣砧上拂还来。
此时相望不相闻，愿逐月华流照君。
鸿雁长飞光不度，鱼龙潜跃水成文。
昨夜闲潭梦落花，可怜春半不还家。
江水流春去欲尽，江潭落月复西斜。
斜月沉沉藏海雾，碣石潇湘无限路。
不知乘月几人归，落月摇情满江树。

Lirabo 记住每个文档读到的位置，下次启动时在原处打开。
"""


def shoot_dark_theme(args, out):
    tmp = tempfile.mkdtemp(prefix="lirabo-shots-")
    server = e2e.XServer(tmp, "1600x1000")
    try:
        if not server.start():
            raise SystemExit("Xvfb could not start")
        s = e2e.Session(args, tmp, server.display, 1)
        s.env["QT_QPA_PLATFORMTHEME"] = "gtk3"
        s.env["GTK_THEME"] = "Adwaita:dark"
        path = os.path.join(tmp, "春江花月夜.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(TEXT)
        try:
            s.start()
            s.drop(path)
            s.release_focus()
            s.settled_view()
            _, x, y, w, h = s.window
            s.grab((x, y, w, h)).save_png(os.path.join(out, "reader-1x-adwaita-dark.png"))
            s.close()
        finally:
            s.kill()
            s.x.close()
    finally:
        server.stop()
        shutil.rmtree(tmp, ignore_errors=True)


def shoot(args, scale, out):
    tmp = tempfile.mkdtemp(prefix="lirabo-shots-")
    server = e2e.XServer(tmp, "2400x1800" if scale > 1 else "1600x1000")
    try:
        if not server.start():
            raise SystemExit("Xvfb could not start")
        s = e2e.Session(args, tmp, server.display, scale)
        path = os.path.join(tmp, "春江花月夜.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(TEXT)
        try:
            s.start()
            s.drop(path)
            s.release_focus()
            s.settled_view()
            _, x, y, w, h = s.window
            region = (x, y, w, h) if scale == 1 else (x, y, w * 5 // 8, h * 5 // 8)
            s.grab(region).save_png(os.path.join(out, "reader-%dx-day.png" % scale))
            s.menu(2)  # 夜间模式
            e2e.poll("night colours", lambda: s.view().background() == 0)
            s.release_focus()
            s.settled_view()
            s.grab(region).save_png(os.path.join(out, "reader-%dx-night.png" % scale))
            s.close()
        finally:
            s.kill()
            s.x.close()
    finally:
        server.stop()
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lirabo", required=True)
    parser.add_argument("--drag-source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--only-dark-theme", action="store_true", help="the Adwaita-dark picture alone")
    args = parser.parse_args()
    args.artifacts = os.path.join(tempfile.gettempdir(), "lirabo-shots-failed")
    os.makedirs(args.out, exist_ok=True)
    for scale in () if args.only_dark_theme else (1, 2):
        shoot(args, scale, args.out)
    themes = "/usr/lib/%s-linux-gnu/qt6/plugins/platformthemes" % os.uname().machine
    if any("gtk3" in name for name in (os.listdir(themes) if os.path.isdir(themes) else [])):
        shoot_dark_theme(args, args.out)
    else:
        print("the Adwaita-dark picture is skipped: no Qt gtk3 platform theme (qt6-gtk-platformtheme)")
    for name in sorted(os.listdir(args.out)):
        print(name, os.path.getsize(os.path.join(args.out, name)), "bytes")


if __name__ == "__main__":
    main()

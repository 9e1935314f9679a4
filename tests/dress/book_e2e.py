#!/usr/bin/python3
"""End-to-end cases of the picture book through the script interface: pictures taken on the
dress-up runner are kept one by one (with small copies) and shown by the book; a removal behind the
grown-up check; the empty book from the title; damaged files in the folder; a full disk and an
unwritable book folder; the picture's size. Checked on the trace, the node dumps and the files.
Usage:
  book_e2e.py --salon BIN --runner BIN --work DIR --case NAME
Exit 0 passed, 1 failed."""
import json
import os
import re
import resource
import shutil
import signal
import struct
import sys

import cairo

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import Failure, check, fresh_folder, launch, main  # noqa: E402
from dress_e2e import OUTFITS, SLOT_POINTS, STILL_BOXES, Picture, Trace, difference, dress_script  # noqa: E402

LATEST = "GalleryImageName.png"


def name_of(n):
    return "picture-%06d.png" % n


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(args, program, name, script, data, girl=None, expect_rc=0, **options):
    env = dict(os.environ)
    env.pop("SALON_DRESS_GIRL", None)
    if girl:
        env["SALON_DRESS_GIRL"] = str(girl)
    done, trace_path = launch(program, args.work, name, script, data, env=env, **options)
    if done.returncode != expect_rc:
        raise Failure("%s exited %d (wanted %d):\n%s" % (name, done.returncode, expect_rc, done.stderr[-1500:]))
    return Trace(trace_path)


def load_dump(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def nodes(tree, name):
    """Every node of that name in the dump whose own and ancestors' visibility is on."""
    found = []

    def walk(node, shown):
        shown = shown and node.get("visible", True)
        if node["name"] == name and shown:
            found.append(node)
        for child in node.get("children", []):
            walk(child, shown)
    walk(tree, True)
    return found


def gallery_files(data):
    folder = os.path.join(data, "gallery")
    pictures = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n))) \
        if os.path.isdir(folder) else []
    thumbs_folder = os.path.join(folder, "thumbs")
    thumbs = sorted(os.listdir(thumbs_folder)) if os.path.isdir(thumbs_folder) else []
    return pictures, thumbs


def write_png(path, seed, size=(640, 960)):
    """A whole picture (cairo), different for each seed."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, *size)
    c = cairo.Context(surface)
    c.set_source_rgb((seed * 0.37) % 1, (seed * 0.61) % 1, (seed * 0.83) % 1)
    c.paint()
    c.set_source_rgb(1, 1, 1)
    c.arc(size[0] / 2, size[1] / 2, size[0] / 4, 0, 6.3)
    c.fill()
    surface.write_to_png(path)


def book_script(extra_captures):
    """Dresses the first girl, takes a picture, then one more after each change of top."""
    lines = [dress_script(OUTFITS[1]), "wait 0.5", "screenshot @WORK@/before-shot.png",
             "tap @capture", "frames 4", "expect node cameraFlash visible", "screenshot @WORK@/flash.png",
             "wait 1.5", "expect node capture visible"]
    for k in range(extra_captures):
        lines += ["tap @item0", "wait 0.6", "tap " + SLOT_POINTS[k % 3], "wait 1.2", "tap @capture", "wait 1.5"]
    return "\n".join(lines) + "\n"


# The grown-up check's question as the dump shows it: the picture of its product in words.
def asked_product(dump):
    found = nodes(dump, "gateQuestion")
    check(found, "no gateQuestion in the dump")
    m = re.search(r"ask(\d)x(\d)\.png", found[0].get("picture") or "")
    check(m, "the question shows %s" % found[0].get("picture"))
    return int(m.group(1)) * int(m.group(2))


def three_pictures_then_a_removal(args):
    """Three pictures: three kept (with small copies), the book shows three, the newest large; the
    removal asks the grown-up first (closing the check removes nothing), and once answered the book
    shows two and the latest file is the newest left."""
    up_to_check = book_script(2) + """
tap @popupBook
wait 1.5
expect scene PictureBookScene
dump @WORK@/grid3.json
screenshot @WORK@/grid3.png
tap @cell0
wait 0.8
expect node viewer visible
dump @WORK@/large.json
tap @remove
wait 0.5
expect node grownUpCheck visible
dump @WORK@/check.json
"""
    data = fresh_folder(os.path.join(args.work, "probe-data"))
    t = run(args, args.runner, "book-probe", up_to_check + "tap @gateClose\nwait 0.5\nexpect node viewer visible\n",
            data, girl=1)
    captures = t.matching("capture", file=LATEST)
    check([c["ok"] for c in captures] == [True, True, True], "three captures, all written: %s" % captures)
    kept = t.logs(r"the picture is kept in the book as picture-\d+\.png")
    check([k[-len(name_of(1)):] for k in kept] == [name_of(1), name_of(2), name_of(3)],
          "each picture kept under the next name: %s" % kept)
    pictures, thumbs = gallery_files(data)
    check(pictures == [name_of(1), name_of(2), name_of(3)], "the book folder holds %s" % pictures)
    check(thumbs == pictures, "a small copy of each: %s" % thumbs)
    for n in thumbs:
        w, h = png_size(os.path.join(data, "gallery", "thumbs", n))
        check((w, h) == (240, 360), "the small copy %s is %dx%d" % (n, w, h))
    contents = [read(os.path.join(data, "gallery", n)) for n in pictures]
    check(len(set(contents)) == 3, "three different pictures")
    check(read(os.path.join(data, LATEST)) == contents[2], "the latest file is the third picture")

    # The flash comes after the picture: it is on the screen and not in the picture.
    first = Picture(os.path.join(data, "gallery", name_of(1)))
    before = Picture(os.path.join(args.work, "before-shot.png"))
    flash = Picture(os.path.join(args.work, "flash.png"))
    for box in STILL_BOXES:
        check(difference(first, before, box) < 2, "the picture holds the flash at %s" % (box,))
        check(difference(flash, before, box) > 25, "no flash on the screen at %s" % (box,))

    grid = load_dump(os.path.join(args.work, "grid3.json"))
    shown = [n["picture"] for n in nodes(grid, "thumbnail")]
    wanted = [os.path.join(data, "gallery", "thumbs", name_of(k)) for k in (3, 2, 1)]
    check(shown == wanted, "the book shows the small copies, newest first: %s" % shown)
    check(not nodes(grid, "empty"), "the empty camera shows beside pictures")
    check(not nodes(grid, "pageNext") and not nodes(grid, "pagePrev"), "page arrows on a single page")
    check(t.logs("the picture book holds 3 pictures"), "the book read three pictures")
    large = load_dump(os.path.join(args.work, "large.json"))
    big = nodes(large, "largePicture")
    check(len(big) == 1 and big[0]["picture"] == os.path.join(data, "gallery", name_of(3)),
          "the newest picture is shown large: %s" % [b["picture"] for b in big])
    check(t.logs("grown-up check: closed") and not t.logs("is removed"), "closing the check removes nothing")
    check(gallery_files(data)[0] == pictures, "the pictures are all there after the check was closed")

    panel = nodes(load_dump(os.path.join(args.work, "check.json")), "gatePanel")
    check([p["picture"] for p in panel] == ["gate/panel_remove.png"], "the check says what it is for: %s" % panel)
    answer = asked_product(load_dump(os.path.join(args.work, "check.json")))
    data = fresh_folder(os.path.join(args.work, "removal-data"))
    t = run(args, args.runner, "book-removal", up_to_check + """
tap @key%d
tap @key%d
wait 0.8
expect node viewer visible
dump @WORK@/after-large.json
tap @viewerGrid
wait 0.5
dump @WORK@/grid2.json
tap @home
wait 1.5
expect scene GamePlaySceneDressUp
""" % (answer // 10, answer % 10), data, girl=1)
    passed = t.first("log", text="grown-up check: passed")
    removed = t.first("log", text="%s is removed from the picture book" % name_of(3))
    check(passed >= 0 and removed > passed, "the newest picture is removed once the check is passed")
    pictures, thumbs = gallery_files(data)
    check(pictures == [name_of(1), name_of(2)] and thumbs == pictures, "two are left: %s %s" % (pictures, thumbs))
    check(read(os.path.join(data, LATEST)) == read(os.path.join(data, "gallery", name_of(2))),
          "the latest file follows the newest picture left")
    big = nodes(load_dump(os.path.join(args.work, "after-large.json")), "largePicture")
    check([b["picture"] for b in big] == [os.path.join(data, "gallery", name_of(2))],
          "the picture that took its place is shown: %s" % [b["picture"] for b in big])
    shown = [n["picture"] for n in nodes(load_dump(os.path.join(args.work, "grid2.json")), "thumbnail")]
    check(len(shown) == 2, "the book shows two: %s" % shown)
    entered = [e["name"] for e in t.matching("scene", event="enter")]
    check(entered == ["GamePlaySceneDressUp", "PictureBookScene", "GamePlaySceneDressUp"],
          "home in the book goes back to a fresh dress-up stage: %s" % entered)


def empty_book_from_the_title(args):
    data = fresh_folder(os.path.join(args.work, "empty-data"))
    t = run(args, args.salon, "book-empty", """
wait 2
tap @book
wait 1.5
expect scene PictureBookScene
expect node empty visible
dump @WORK@/empty.json
tap 320 480
tap @pageNext
wait 0.5
expect node viewer hidden
tap @home
wait 1.5
expect scene MainMenu
""", data)
    tree = load_dump(os.path.join(args.work, "empty.json"))
    check(not nodes(tree, "thumbnail") and not nodes(tree, "pageNext"), "nothing but the camera in an empty book")
    check(not any(nodes(tree, "cell%d" % k) for k in range(6)), "no empty cells in an empty book")
    check(t.logs("the picture book holds 0 pictures"), "the book read no picture")
    entered = [e["name"] for e in t.matching("scene", event="enter")]
    check(entered == ["MainMenu", "PictureBookScene", "MainMenu"], "title, book, title: %s" % entered)
    check(t.first("effect", file="sounds/book/open.mp3") >= 0, "the book's opening sound plays")


def damaged_files_are_skipped(args):
    """A picture cut short is left out; a damaged small copy and a missing one show the picture
    itself; the run ends cleanly (no damaged asset is ever opened)."""
    data = fresh_folder(os.path.join(args.work, "damaged-data"))
    gallery = os.path.join(data, "gallery")
    for n in range(1, 9):
        write_png(os.path.join(gallery, name_of(n)), n)
        write_png(os.path.join(gallery, "thumbs", name_of(n)), n, (240, 360))
    whole = read(os.path.join(gallery, name_of(2)))
    with open(os.path.join(gallery, name_of(2)), "wb") as f:
        f.write(whole[:len(whole) // 2])
    with open(os.path.join(gallery, "thumbs", name_of(7)), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + b"garbage" * 40)
    os.remove(os.path.join(gallery, "thumbs", name_of(8)))
    with open(os.path.join(gallery, name_of(5)), "wb") as f:
        f.write(b"")
    t = run(args, args.salon, "book-damaged", """
wait 2
tap @book
wait 1.5
expect scene PictureBookScene
dump @WORK@/damaged-page1.json
tap @pageNext
wait 0.5
dump @WORK@/damaged-page2.json
tap @cell0
wait 0.5
expect node viewer visible
tap @viewerPrev
wait 0.5
tap @viewerNext
wait 0.5
""", data)
    check(t.logs(name_of(2) + " is left out") and t.logs(name_of(5) + " is left out"), "the damaged pictures are logged")
    check(t.logs("the small copy of %s is damaged" % name_of(7)), "the damaged small copy is logged")
    check(t.logs("%s has no small copy" % name_of(8)), "the missing small copy is logged")
    check(t.logs(r"the picture book holds 6 pictures \(2 left out\)"), "six are shown, two left out")
    first = [n["picture"] for n in nodes(load_dump(os.path.join(args.work, "damaged-page1.json")), "thumbnail")]
    wanted = [os.path.join(gallery, name_of(8)), os.path.join(gallery, name_of(7))] + \
        [os.path.join(gallery, "thumbs", name_of(n)) for n in (6, 4, 3, 1)]
    check(first == wanted, "the first page: %s" % first)
    second = [n["picture"] for n in nodes(load_dump(os.path.join(args.work, "damaged-page2.json")), "thumbnail")]
    check(second == first, "six fit on one page, and the hidden arrow turns none: %s" % second)
    check(not t.matching("error"), "errors: %s" % t.matching("error"))
    check(os.path.exists(os.path.join(gallery, name_of(2))), "a damaged picture is left on the disk, not removed")


def full_disk(args):
    """No file may grow past 100 kB (as on a full disk): the picture cannot be written, the book loses
    none of its pictures, the failure is logged and the stage plays on. Then an unwritable book
    folder: the latest file is written, the book keeps nothing and the call-back says so."""
    data = fresh_folder(os.path.join(args.work, "full-data"))
    gallery = os.path.join(data, "gallery")
    for n in (1, 2):
        write_png(os.path.join(gallery, name_of(n)), n, (64, 96))
        write_png(os.path.join(gallery, "thumbs", name_of(n)), n, (24, 36))
    before = {n: read(os.path.join(gallery, n)) for n in os.listdir(gallery) if n.endswith(".png")}
    # As after the last picture that was kept: the latest file is the newest picture of the book.
    with open(os.path.join(data, LATEST), "wb") as f:
        f.write(before[name_of(2)])

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (100 * 1024, resource.RLIM_INFINITY))
    t = run(args, args.runner, "book-full", """
wait 2.5
tap @capture
wait 1.5
expect node capture visible
expect store touchState true
""", data, girl=2, preexec=limited)
    check(len(t.matching("capture", file=LATEST)) == 1, "one capture")
    lines = t.logs("the picture could not be saved")
    # Either the writer sees the full disk, or the book finds the file it wrote cut short.
    check(len(lines) == 1 and ("cannot write" in lines[0] or "is damaged" in lines[0]),
          "the failure is logged with its reason: %s" % lines)
    check(not t.logs("the picture is saved"), "no success is logged")
    after = {n: read(os.path.join(gallery, n)) for n in os.listdir(gallery) if n.endswith(".png")}
    check(after == before, "the book changed: %s" % sorted(after))
    check(gallery_files(data)[1] == [name_of(1), name_of(2)], "the small copies are as they were")
    check(read(os.path.join(data, LATEST)) == before[name_of(2)], "the latest picture was not kept as it was")
    stray = [n for n in os.listdir(data) if n.startswith(".")]
    check(not stray, "temporary files left: %s" % stray)

    data = fresh_folder(os.path.join(args.work, "unwritable-data"))
    os.makedirs(data)
    with open(os.path.join(data, "gallery"), "w") as f:
        f.write("a file where the book's folder should be")
    t = run(args, args.runner, "book-unwritable", """
wait 2.5
tap @capture
wait 1.5
expect node capture visible
expect store touchState true
""", data, girl=2)
    lines = t.logs("the picture could not be saved")
    check(len(lines) == 1 and "not kept in the book" in lines[0], "the book's failure is reported: %s" % lines)
    check(t.logs("cannot make the picture folder"), "and its reason is logged")
    check(png_size(os.path.join(data, LATEST)) == (640, 960), "the latest file is still written")
    with open(os.path.join(data, "gallery")) as f:
        check(f.read().startswith("a file"), "the file in the way is left alone")


def picture_size(args):
    """The picture has the screen's pixel size, never less than the design area (shape kept)."""
    for size, wanted in (("1280x1920", (1280, 1920)), ("320x480", (640, 960)), ("800x600", (1280, 960))):
        data = fresh_folder(os.path.join(args.work, "size-%s" % size))
        run(args, args.runner, "size-%s" % size, "wait 2.5\ntap @capture\nwait 1.5\nexpect node capture visible\n",
            data, girl=3, size=size)
        check(png_size(os.path.join(data, LATEST)) == wanted, "%s: the picture is %s" % (size, png_size(os.path.join(data, LATEST))))
        kept = os.path.join(data, "gallery", name_of(1))
        check(read(kept) == read(os.path.join(data, LATEST)), "%s: the book keeps the same picture" % size)
        w, h = png_size(os.path.join(data, "gallery", "thumbs", name_of(1)))
        check(w <= 240 and h <= 360 and (w == 240 or h == 360), "%s: the small copy is %dx%d" % (size, w, h))


def pages(args):
    """Thirteen pictures: three pages of six, one dot a page, arrows only where there is a page to
    turn to; the last page holds the oldest picture."""
    data = fresh_folder(os.path.join(args.work, "pages-data"))
    for n in range(1, 14):
        write_png(os.path.join(data, "gallery", name_of(n)), n, (64, 96))
        write_png(os.path.join(data, "gallery", "thumbs", name_of(n)), n, (24, 36))
    run(args, args.salon, "book-pages", """
wait 2
tap @book
wait 1.5
dump @WORK@/page1.json
tap @pagePrev
tap @pageNext
wait 0.3
dump @WORK@/page2.json
tap @pageNext
wait 0.3
dump @WORK@/page3.json
tap @pageNext
wait 0.3
tap @cell0
wait 0.5
dump @WORK@/last-large.json
""", data)
    gallery = os.path.join(data, "gallery")
    for page, numbers, prev, nxt in ((1, range(13, 7, -1), False, True), (2, range(7, 1, -1), True, True),
                                    (3, [1], True, False)):
        tree = load_dump(os.path.join(args.work, "page%d.json" % page))
        shown = [n["picture"] for n in nodes(tree, "thumbnail")]
        wanted = [os.path.join(gallery, "thumbs", name_of(n)) for n in numbers]
        check(shown == wanted, "page %d shows %s" % (page, shown))
        check(len(nodes(tree, "pageDot")) == 2 and len(nodes(tree, "pageDotShown")) == 1, "page %d: three dots" % page)
        check(bool(nodes(tree, "pagePrev")) == prev and bool(nodes(tree, "pageNext")) == nxt, "page %d: arrows" % page)
    tree = load_dump(os.path.join(args.work, "last-large.json"))
    check([b["picture"] for b in nodes(tree, "largePicture")] == [os.path.join(gallery, name_of(1))],
          "the oldest picture large, on the last page")
    check(nodes(tree, "viewerPrev") and not nodes(tree, "viewerNext"), "the last picture has no next arrow")


def the_cap(args):
    """A book of sixty: a new picture makes room by removing the oldest, picture and small copy."""
    data = fresh_folder(os.path.join(args.work, "cap-data"))
    for n in range(1, 61):
        write_png(os.path.join(data, "gallery", name_of(n)), n, (32, 48))
        write_png(os.path.join(data, "gallery", "thumbs", name_of(n)), n, (8, 12))
    t = run(args, args.runner, "book-cap", "wait 2.5\ntap @capture\nwait 1\nexpect node capture visible\n", data, girl=1)
    pictures, thumbs = gallery_files(data)
    check(pictures == [name_of(n) for n in range(2, 62)], "the book holds %d, from %s to %s" %
          (len(pictures), pictures[0], pictures[-1]))
    check(thumbs == pictures, "the small copies follow: %d" % len(thumbs))
    check(t.logs("the book is full: %s made room" % name_of(1)), "the removal of the oldest is logged")
    check(png_size(os.path.join(data, "gallery", name_of(61))) == (640, 960), "the new picture is whole")


CASES = {
    "book-pages": pages,
    "book-cap": the_cap,
    "book-three": three_pictures_then_a_removal,
    "book-empty": empty_book_from_the_title,
    "book-damaged": damaged_files_are_skipped,
    "book-full-disk": full_disk,
    "picture-size": picture_size,
}


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon", "runner")))

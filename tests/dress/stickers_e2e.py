#!/usr/bin/python3
"""End-to-end cases of the stickers in the picture book's large view, through the script interface:
a picture is taken on the dress-up runner, then the whole salon opens the book from the title, puts
stickers on it from the tray, moves one, grows one and drags one back onto the tray; the tick keeps
the decorated copy as a new picture beside the original, whose file never changes. Also: the back
key and leaving the book with stickers on (the copy is kept, nothing is asked), a full book (the
oldest makes room, as for the camera) and a full disk (nothing in the book changes, the log says
why, the stickers stay for another try). Checked on the trace, the node dumps and the files.
Usage:
  stickers_e2e.py --salon BIN --runner BIN --work DIR --case NAME [--shots DIR]
--shots also keeps the screenshots of the decorating there (docs/screenshots/stickers/).
Exit 0 passed, 1 failed."""
import os
import resource
import shutil
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import check, fresh_folder, main  # noqa: E402
from dress_e2e import Picture, difference  # noqa: E402
from book_e2e import LATEST, gallery_files, load_dump, name_of, nodes, png_size, read, run, write_png  # noqa: E402

# The title's book, the newest picture large, the tray open.
OPEN_TRAY = """
wait 2
tap @book
wait 1.5
expect scene PictureBookScene
tap @cell0
wait 0.8
expect node viewer visible
tap @stickerButton
wait 0.3
expect node stickerTray visible
expect node stickerTitle visible
"""
# The tray's stickers by their place in it (their tag).
HEART, STAR, CROWN, BUNNY = 0, 1, 4, 6


def take_a_picture(args, data, girl=1):
    """One picture of the dress-up stage, kept in the book of `data`; its bytes."""
    run(args, args.runner, "take-%s" % os.path.basename(data), "wait 2.5\ntap @capture\nwait 1.5\n", data, girl=girl)
    pictures, _ = gallery_files(data)
    check(pictures == [name_of(1)], "the camera kept one picture: %s" % pictures)
    return read(os.path.join(data, "gallery", name_of(1)))


def stickers_of(dump):
    """The placed stickers of a dump as (picture, x, y, scale), in the sheet's order, and the large
    picture's rectangle (x, y, width, height) in the same space (the frame's)."""
    large = nodes(dump, "largePicture")
    check(len(large) == 1, "one large picture: %d" % len(large))
    big = large[0]
    w, h = big["width"] * big["scaleX"], big["height"] * big["scaleY"]
    rect = (big["x"] - w / 2, big["y"] - h / 2, w, h)
    placed = nodes(dump, "sticker")
    placed.sort(key=lambda n: n["tag"])
    return [(n["picture"], n["x"], n["y"], n["scaleX"]) for n in placed], rect


def on_picture(sticker, rect, picture):
    """Where a sticker of the view sits on the full-size picture, in its pixels (y down)."""
    _, x, y, _ = sticker
    fx, fy = (x - rect[0]) / rect[2], (y - rect[1]) / rect[3]
    return int(fx * picture.width), int((1 - fy) * picture.height)


def around(point, half=8):
    return (point[0] - half, point[1] - half, 2 * half, 2 * half)


def decorate(args):
    """Stickers put, moved, grown and one dragged back onto the tray; the tick keeps a new picture at
    the original's full size that differs where the stickers are and nowhere else, beside the
    original, whose bytes are unchanged."""
    data = fresh_folder(os.path.join(args.work, "decorate-data"))
    original = take_a_picture(args, data)
    script = OPEN_TRAY + """
screenshot @WORK@/tray.png
tap @stickerTray/#%d
tap @stickerTray/#%d
tap @stickerTray/#%d
tap @stickerTray/#%d
wait 0.2
dump @WORK@/placed.json
drag @placedStickers/#0 250 650 0.5
tap @placedStickers/#1
wait 0.2
drag @placedStickers/#3 @stickerTray/#9 0.5
wait 0.2
dump @WORK@/before-done.json
screenshot @WORK@/decorating.png
tap @stickerDone
wait 1
expect node stickerTray hidden
expect node stickerButton visible
dump @WORK@/done.json
screenshot @WORK@/done.png
tap @viewerGrid
wait 1
screenshot @WORK@/book.png
""" % (HEART, CROWN, STAR, BUNNY)
    t = run(args, args.salon, "decorate", script, data)

    pictures, thumbs = gallery_files(data)
    check(pictures == [name_of(1), name_of(2)], "the book holds one picture more: %s" % pictures)
    check(thumbs == pictures, "with its small copy: %s" % thumbs)
    check(png_size(os.path.join(data, "gallery", "thumbs", name_of(2))) == (240, 360), "the small copy's size")
    check(read(os.path.join(data, "gallery", name_of(1))) == original, "the original's bytes changed")
    check(read(os.path.join(data, LATEST)) == read(os.path.join(data, "gallery", name_of(2))),
          "the latest file is the decorated picture")
    check([c["ok"] for c in t.matching("capture", file="decorated.png")] == [True], "one decorated picture written")
    check(t.logs("the decorated picture is kept as %s" % name_of(2)), "its keeping is logged")
    check(not t.matching("error"), "errors: %s" % t.matching("error"))

    placed, _ = stickers_of(load_dump(os.path.join(args.work, "placed.json")))
    check([p[0] for p in placed] == ["book/stickers/%s.png" % n for n in ("heart", "crown", "star", "bunny")],
          "a tap on the tray puts its sticker on: %s" % [p[0] for p in placed])
    before, rect = stickers_of(load_dump(os.path.join(args.work, "before-done.json")))
    check([p[0] for p in before] == ["book/stickers/%s.png" % n for n in ("heart", "crown", "star")],
          "the bunny dragged onto the tray is off: %s" % [p[0] for p in before])
    check(abs(before[0][1] - placed[0][1]) > 20 and abs(before[0][2] - placed[0][2]) > 100, "the heart moved")
    check(abs(before[1][3] / before[0][3] - 1.5) < 0.01, "a tap grew the crown: %.3f against %.3f"
          % (before[1][3], before[0][3]))
    check(abs(before[2][3] - before[0][3]) < 1e-3, "the star kept its first size")
    check(not nodes(load_dump(os.path.join(args.work, "done.json")), "sticker"), "the view's stickers went")

    old = Picture(os.path.join(data, "gallery", name_of(1)))
    new = Picture(os.path.join(data, "gallery", name_of(2)))
    check((new.width, new.height) == (old.width, old.height) == (640, 960),
          "the decorated picture is %dx%d, the original %dx%d" % (new.width, new.height, old.width, old.height))
    for sticker in before:
        at = on_picture(sticker, rect, new)
        check(difference(new, old, around(at)) > 20, "%s is not on the picture at %s" % (sticker[0], at))
    bunny = on_picture(placed[3], rect, new)
    check(difference(new, old, around(bunny)) < 1, "the bunny taken off is still on the picture at %s" % (bunny,))
    for corner in ((4, 4, 40, 40), (596, 900, 40, 40)):
        check(difference(new, old, corner) < 1, "the picture changed away from the stickers at %s" % (corner,))

    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
        for name in ("tray.png", "decorating.png", "book.png"):
            shutil.copyfile(os.path.join(args.work, name), os.path.join(args.shots, name))


def dragged_from_the_tray(args):
    """A sticker dragged out of the tray lands where the finger lets go; three taps on it step its
    size bigger, smaller and back; a tap beside the stickers neither closes the view nor puts one
    on; dragged back onto the tray it is off again, and the tick on an empty picture keeps nothing."""
    data = fresh_folder(os.path.join(args.work, "drag-data"))
    take_a_picture(args, data)
    t = run(args, args.salon, "drag", OPEN_TRAY + """
drag @stickerTray/#2 400 600 0.5
wait 0.2
dump @WORK@/dropped.json
tap @placedStickers/#0
dump @WORK@/tap1.json
tap @placedStickers/#0
dump @WORK@/tap2.json
tap @placedStickers/#0
dump @WORK@/tap3.json
tap 150 300
wait 0.3
expect node viewer visible
expect node stickerTray visible
dump @WORK@/beside.json
drag @placedStickers/#0 @stickerTray/#7 0.5
wait 0.2
dump @WORK@/off.json
tap @stickerDone
wait 1
expect node stickerTray hidden
""", data)
    dropped, rect = stickers_of(load_dump(os.path.join(args.work, "dropped.json")))
    check([d[0] for d in dropped] == ["book/stickers/rainbow.png"], "the dragged sticker is on: %s" % dropped)
    # The frame's space is the world's moved by the frame's corner: the drop point relative to the
    # picture's rectangle is where the sticker sits relative to it.
    frame = nodes(load_dump(os.path.join(args.work, "dropped.json")), "viewerFrame")[0]
    corner = (frame["x"] - frame["width"] / 2, frame["y"] - frame["height"] / 2)
    at = (dropped[0][1] + corner[0], dropped[0][2] + corner[1])
    check(abs(at[0] - 400) < 2 and abs(at[1] - 600) < 2, "it sits where the finger let go: %s" % (at,))
    first = dropped[0][3]
    sizes = [stickers_of(load_dump(os.path.join(args.work, "tap%d.json" % n)))[0][0][3] / first for n in (1, 2, 3)]
    check([round(s, 2) for s in sizes] == [1.5, 0.65, 1.0], "three taps: bigger, smaller, back: %s" % sizes)
    check(len(stickers_of(load_dump(os.path.join(args.work, "beside.json")))[0]) == 1, "a tap beside put one on")
    check(not stickers_of(load_dump(os.path.join(args.work, "off.json")))[0], "dragged onto the tray, it is off")
    check(gallery_files(data)[0] == [name_of(1)], "an empty picture is not kept: %s" % gallery_files(data)[0])
    check(not t.matching("capture", file="decorated.png"), "nothing was drawn for it")
    check(len(t.matching("effect", file="sounds/book/sticker.mp3")) == 1, "putting it on made its sound once")


def leaving_keeps_the_stickers(args):
    """The back key with the tray open closes the tray (no exit dialog) and keeps the copy; home with
    stickers on keeps the copy after the book is gone; an empty tray closed keeps nothing."""
    data = fresh_folder(os.path.join(args.work, "leave-data"))
    original = take_a_picture(args, data)
    t = run(args, args.salon, "leave", OPEN_TRAY + """
tap @stickerTray/#%d
key back
wait 1
expect node stickerTray hidden
expect store exitVisible false
tap @stickerButton
wait 0.3
key back
wait 0.5
expect node stickerTray hidden
tap @stickerButton
wait 0.3
tap @stickerTray/#%d
tap @home
wait 2
expect scene MainMenu
""" % (HEART, STAR), data)
    pictures, _ = gallery_files(data)
    check(pictures == [name_of(1), name_of(2), name_of(3)], "the back key and home each kept one: %s" % pictures)
    check(read(os.path.join(data, "gallery", name_of(1))) == original, "the original's bytes changed")
    check(t.logs("the stickers on %s are kept on leaving the book" % name_of(2)),
          "leaving with stickers on is logged")
    check([c["ok"] for c in t.matching("capture", file="decorated.png")] == [True, True], "two copies written")
    for n in (2, 3):
        check(png_size(os.path.join(data, "gallery", name_of(n))) == (640, 960), "%s is whole" % name_of(n))


def full_book(args):
    """A book at its sixty pictures: the decorated copy is kept and the oldest makes room, as for
    the camera's pictures."""
    data = fresh_folder(os.path.join(args.work, "full-book-data"))
    gallery = os.path.join(data, "gallery")
    for n in range(1, 61):
        write_png(os.path.join(gallery, name_of(n)), n, (64, 96))
        write_png(os.path.join(gallery, "thumbs", name_of(n)), n, (24, 36))
    newest = read(os.path.join(gallery, name_of(60)))
    t = run(args, args.salon, "full-book", OPEN_TRAY + """
tap @stickerTray/#%d
tap @stickerDone
wait 1
expect node stickerTray hidden
""" % CROWN, data)
    pictures, _ = gallery_files(data)
    check(pictures == [name_of(n) for n in range(2, 62)], "the book holds %d, from %s to %s"
          % (len(pictures), pictures[0], pictures[-1]))
    check(t.logs("the book is full: %s made room" % name_of(1)), "the removal of the oldest is logged")
    check(read(os.path.join(gallery, name_of(60))) == newest, "the decorated original changed")
    check(png_size(os.path.join(gallery, name_of(61))) == (64, 96), "the copy has the original's own size")


def full_disk(args):
    """No file may grow past 100 kB (as on a full disk): the decorated picture cannot be written, the
    book and the latest file stay as they were, no staged file is left, the log says why, and the
    tray stays open with the stickers on, so that she can try again."""
    data = fresh_folder(os.path.join(args.work, "full-disk-data"))
    take_a_picture(args, data)
    gallery = os.path.join(data, "gallery")
    before = {n: read(os.path.join(gallery, n)) for n in os.listdir(gallery) if n.endswith(".png")}
    latest = read(os.path.join(data, LATEST))

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (100 * 1024, resource.RLIM_INFINITY))
    t = run(args, args.salon, "full-disk", OPEN_TRAY + """
tap @stickerTray/#%d
tap @stickerTray/#%d
tap @stickerDone
wait 1
expect node stickerTray visible
expect node stickerDone visible
dump @WORK@/after-failure.json
""" % (HEART, CROWN), data, preexec=limited)
    lines = t.logs("the decorated picture is not kept")
    check(len(lines) == 1 and ("cannot write" in lines[0] or "is damaged" in lines[0]),
          "the failure is logged with its reason: %s" % lines)
    check(not t.logs("the decorated picture is kept as"), "no success is logged")
    after = {n: read(os.path.join(gallery, n)) for n in os.listdir(gallery) if n.endswith(".png")}
    check(after == before, "the book changed: %s" % sorted(after))
    check(gallery_files(data)[1] == [name_of(1)], "the small copies are as they were")
    check(read(os.path.join(data, LATEST)) == latest, "the latest file changed")
    stray = [n for n in os.listdir(gallery) + os.listdir(os.path.join(gallery, "thumbs")) + os.listdir(data)
             if n.startswith(".")]
    check(not stray, "staged or temporary files left: %s" % stray)
    placed, _ = stickers_of(load_dump(os.path.join(args.work, "after-failure.json")))
    check([p[0] for p in placed] == ["book/stickers/heart.png", "book/stickers/crown.png"],
          "the stickers stay for another try: %s" % [p[0] for p in placed])


CASES = {
    "stickers-decorate": decorate,
    "stickers-drag": dragged_from_the_tray,
    "stickers-leave": leaving_keeps_the_stickers,
    "stickers-full-book": full_book,
    "stickers-full-disk": full_disk,
}


def options(parser):
    parser.add_argument("--shots", help="keep the decorating's screenshots in this folder")


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon", "runner"), extra=options))

#!/usr/bin/python3
"""End-to-end cases of the picture book against what stands in its data folder or shares it: two
copies of the game on one folder, a latest file that is a link, a book folder that is a link,
files the drawing refuses (a FIFO, 0 x 0, 5000 x 5000, pixels that do not decode), a large
tablet's screen, a relative data folder, a stray picture-999999.png, and trace or frame-times
files that cannot be written. Checked on the exit codes, the traces and the files.
Usage:
  book_hostile_e2e.py --salon BIN --runner BIN --work DIR --case NAME
Exit 0 passed, 1 failed."""
import os
import struct
import subprocess
import sys
import zlib

import cairo

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import Failure, check, fresh_folder, headless_env, main  # noqa: E402
from book_e2e import LATEST, gallery_files, load_dump, name_of, nodes, png_size, read, run, write_png  # noqa: E402

def captures(count):
    return "wait 2.5\n" + "tap @capture\nwait 1.5\n" * count + "expect node capture visible\n"


def runner_command(args, name, script, data, girl, size=None):
    path = os.path.join(args.work, name + ".salon")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script)
    command = [args.runner, "--headless", "--data", data, "--trace", os.path.join(args.work, name + ".jsonl"),
               "--script", path]
    if size:
        command += ["--size", size]
    env = headless_env(SALON_DRESS_GIRL=str(girl), SALON_RUNNER_STAGE="dressup")
    return command, env


def kept_names(trace_path):
    from book_e2e import Trace
    return [line.rsplit(" ", 1)[-1] for line in Trace(trace_path).logs(r"the picture is kept in the book as ")]


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_bytes(width, height, idat):
    """A PNG whose chunks and CRCs are whole, whatever its size and pixel data."""
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b"")


def two_copies(args):
    """Two copies of the game on one data folder take pictures at the same time: every picture
    reported kept is a file of its own, holding the picture of the copy that took it."""
    rounds, each = 4, 6
    sizes = {1: ("640x960", (640, 960)), 3: ("800x1200", (800, 1200))}
    lost = 0
    for r in range(rounds):
        data = fresh_folder(os.path.join(args.work, "two-%d" % r))
        procs = []
        for girl, (size, _) in sizes.items():
            command, env = runner_command(args, "two-%d-girl%d" % (r, girl), captures(each), data, girl, size)
            procs.append((girl, subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.PIPE, text=True)))
        for girl, p in procs:
            _, err = p.communicate(timeout=180)
            check(p.returncode == 0, "round %d, copy %d exited %d: %s" % (r, girl, p.returncode, err[-800:]))
        inodes = set()
        for girl, (_, wanted) in sizes.items():
            names = kept_names(os.path.join(args.work, "two-%d-girl%d.jsonl" % (r, girl)))
            check(len(names) == each, "round %d, copy %d: %d pictures reported kept" % (r, girl, len(names)))
            for n in names:
                path = os.path.join(data, "gallery", n)
                if not os.path.isfile(path) or png_size(path) != wanted:
                    lost += 1
                    continue
                inodes.add(os.stat(path).st_ino)
        pictures, _ = gallery_files(data)
        check(len(pictures) == len(sizes) * each, "round %d: the book holds %d pictures" % (r, len(pictures)))
        check(len(inodes) + lost == len(sizes) * each, "round %d: two names share one file" % r)
    check(lost == 0, "%d of %d pictures reported kept hold the other copy's picture or are gone" %
          (lost, rounds * each * len(sizes)))


def latest_is_a_link(args):
    """A latest file that is a link to a file elsewhere: the file elsewhere is never written, and
    every kept picture is a file of its own."""
    data = fresh_folder(os.path.join(args.work, "latest-link"))
    outside = os.path.join(args.work, "outside.png")
    write_png(outside, 7, (32, 48))
    before = read(outside)
    os.makedirs(data)
    os.symlink(outside, os.path.join(data, LATEST))
    run(args, args.runner, "latest-link", captures(2), data, girl=1)
    check(read(outside) == before, "the file the latest link leads to was written")
    pictures, _ = gallery_files(data)
    check(len(pictures) == 2, "two pictures kept: %s" % pictures)
    for n in pictures:
        path = os.path.join(data, "gallery", n)
        check(not os.path.islink(path) and png_size(path) == (640, 960), "%s is not the picture taken" % n)
    check(os.stat(os.path.join(data, "gallery", pictures[0])).st_ino !=
          os.stat(os.path.join(data, "gallery", pictures[1])).st_ino, "the two pictures are one file")
    check(read(os.path.join(data, LATEST)) == read(os.path.join(data, "gallery", pictures[1])),
          "the latest file is not the newest picture")


def gallery_is_a_link(args):
    """A book folder that is a link to another folder: nothing there is removed (the cap would
    take the oldest), the game plays on."""
    data = fresh_folder(os.path.join(args.work, "gallery-link"))
    elsewhere = fresh_folder(os.path.join(args.work, "elsewhere"))
    for n in range(1, 61):
        write_png(os.path.join(elsewhere, name_of(n)), n, (8, 12))
        write_png(os.path.join(elsewhere, "thumbs", name_of(n)), n, (4, 6))
    os.makedirs(data)
    os.symlink(elsewhere, os.path.join(data, "gallery"))
    t = run(args, args.runner, "gallery-link", captures(1), data, girl=1)
    left = sorted(n for n in os.listdir(elsewhere) if n.startswith("picture-"))
    check(left == [name_of(n) for n in range(1, 61)], "files outside the data folder were removed or added: %d" %
          len(left))
    check(len(os.listdir(os.path.join(elsewhere, "thumbs"))) == 60, "small copies outside were touched")
    check(t.logs("not a folder of its own"), "the reason is logged")


def odd_pictures(args):
    """Pictures the drawing refuses (a FIFO, 0 x 0, 5000 x 5000, whole chunks around pixels that
    do not decode) are left out of the book and logged; the book opens, shows the good one and the
    game plays on to its end."""
    data = fresh_folder(os.path.join(args.work, "odd"))
    gallery = os.path.join(data, "gallery")
    write_png(os.path.join(gallery, name_of(1)), 1, (64, 96))
    write_png(os.path.join(gallery, "thumbs", name_of(1)), 1, (24, 36))
    os.mkfifo(os.path.join(gallery, name_of(2)))
    with open(os.path.join(gallery, name_of(3)), "wb") as f:
        f.write(png_bytes(0, 0, zlib.compress(b"")))
    with open(os.path.join(gallery, name_of(4)), "wb") as f:
        f.write(png_bytes(5000, 5000, zlib.compress(b"\0" * (1 + 5000 * 3))))
    with open(os.path.join(gallery, name_of(5)), "wb") as f:
        f.write(png_bytes(64, 96, b"\x78\x9c" + bytes(range(7, 250))))
    os.mkfifo(os.path.join(gallery, "thumbs", name_of(5)))
    script = "wait 2\ntap @book\nwait 1.5\ndump @WORK@/odd-grid.json\n" + "".join(
        "tap @cell%d\nwait 0.8\ndump @WORK@/odd-large%d.json\ntap @viewerGrid\nwait 0.5\n" % (k, k) for k in range(2))
    t = run(args, args.salon, "odd", script.replace("@WORK@", args.work), data, timeout=60)
    for n in (2, 3, 4):
        check(t.logs(r"%s is left out" % name_of(n)), "%s is not left out: %s" % (name_of(n), t.logs("gallery")))
    grid = load_dump(os.path.join(args.work, "odd-grid.json"))
    shown = [n["picture"] for n in nodes(grid, "thumbnail")]
    check(os.path.join(gallery, "thumbs", name_of(1)) in shown, "the good picture is not shown: %s" % shown)
    check(not any(name_of(n) in p for p in shown for n in (2, 3, 4)), "a refused picture is shown: %s" % shown)
    check(not t.matching("error"), "an error ended the book: %s" % t.matching("error"))


def large_screen(args):
    """A large tablet's screen (2800 x 4200): the camera's picture is kept at most 4096 a side and
    the book shows it; neither ends the game."""
    data = fresh_folder(os.path.join(args.work, "large"))
    run(args, args.runner, "large-capture", captures(1), data, girl=1, size="2800x4200")
    kept = os.path.join(data, "gallery", name_of(1))
    check(os.path.isfile(kept), "the picture is not kept")
    w, h = png_size(kept)
    check(max(w, h) <= 4096 and abs(w / h - 2800 / 4200) < 0.01, "the picture is %dx%d" % (w, h))
    t = run(args, args.salon, "large-book", "wait 2\ntap @book\nwait 1.5\ntap @cell0\nwait 0.8\n"
            "dump %s/large-view.json\n" % args.work, data, size="2800x4200")
    view = load_dump(os.path.join(args.work, "large-view.json"))
    check([b["picture"] for b in nodes(view, "largePicture")] == [kept], "the picture is not shown large")
    check(not t.matching("error"), "an error: %s" % t.matching("error"))


def relative_data_folder(args):
    """A relative data folder (--data rel, or a relative XDG_DATA_HOME) holds the book like any
    other: the picture and its small copy are kept there and the game plays on."""
    for how in ("option", "xdg"):
        base = fresh_folder(os.path.join(args.work, "rel-" + how))
        os.makedirs(base)
        path = os.path.join(base, "shot.salon")
        with open(path, "w") as f:
            f.write(captures(1))
        command = [os.path.abspath(args.runner), "--headless", "--script", path]
        env = headless_env(SALON_DRESS_GIRL="1", SALON_RUNNER_STAGE="dressup")
        if how == "option":
            command += ["--data", "rel"]
        else:
            env["XDG_DATA_HOME"] = "rel"
        done = subprocess.run(command, cwd=base, env=env, capture_output=True, text=True, timeout=120)
        check(done.returncode == 0, "%s: exit %d: %s" % (how, done.returncode, done.stderr[-800:]))
        found = [os.path.join(r, n) for r, _, names in os.walk(os.path.join(base, "rel")) for n in names
                 if n == name_of(1)]
        check(len(found) == 2, "%s: the picture and its small copy: %s" % (how, found))
        check(not any("rel/rel" in f for f in found), "%s: kept under a doubled folder: %s" % (how, found))


def past_the_last_number(args):
    """A stray picture-999999.png (only a small copy) does not stop the book: the numbers go on
    and the latest file is the newest kept picture."""
    data = fresh_folder(os.path.join(args.work, "numbers"))
    write_png(os.path.join(data, "gallery", "thumbs", name_of(999999)), 3, (8, 12))
    t = run(args, args.runner, "numbers", captures(2), data, girl=1)
    kept = kept_names(os.path.join(args.work, "numbers.jsonl"))
    check(kept == ["picture-1000000.png", "picture-1000001.png"], "kept as %s" % kept)
    check(read(os.path.join(data, LATEST)) == read(os.path.join(data, "gallery", kept[-1])),
          "the latest file is not the newest picture")
    check(not t.logs("every picture number is taken"), "the book says every number is taken")


def unwritable_outputs(args):
    """A trace or frame-times file that cannot be written (a full device, a pipe whose reader
    left) is said once on standard error and the run ends with exit code 5, never in silence."""
    base = fresh_folder(os.path.join(args.work, "outputs"))
    os.makedirs(base)
    script = os.path.join(base, "play.salon")
    with open(script, "w") as f:
        f.write("wait 1\n")
    env = headless_env()
    common = [args.salon, "--headless", "--data", os.path.join(base, "data"), "--script", script]
    for what, extra, said in (("trace on a full device", ["--trace", "/dev/full"], "the trace file"),
                              ("frame times on a full device", ["--frame-times", "/dev/full"], "the frame-times file")):
        done = subprocess.run(common + extra, env=env, capture_output=True, text=True, timeout=60)
        check(done.returncode == 5, "%s: exit %d: %s" % (what, done.returncode, done.stderr[-500:]))
        check(done.stderr.count("cannot write " + said) == 1, "%s: said %d times" %
              (what, done.stderr.count("cannot write " + said)))
    for what, extra, said in (("trace", ["--trace", "-"], "the trace file"),
                              ("frame times", ["--frame-times", "-"], "the frame-times file")):
        # The reader has left before the game writes (deterministic: every write meets it gone).
        reader, writer = os.pipe()
        os.close(reader)
        p = subprocess.Popen(common + extra, env=env, stdout=writer, stderr=subprocess.PIPE)
        os.close(writer)
        err = p.communicate(timeout=60)[1].decode()
        check(p.returncode == 5, "%s into a closed pipe: exit %d: %s" % (what, p.returncode, err[-500:]))
        check(err.count("cannot write " + said) == 1, "%s into a closed pipe: said %d times" %
              (what, err.count("cannot write " + said)))


CASES = {
    "book-two-copies": two_copies,
    "book-latest-link": latest_is_a_link,
    "book-gallery-link": gallery_is_a_link,
    "book-odd-pictures": odd_pictures,
    "book-large-screen": large_screen,
    "book-relative-data": relative_data_folder,
    "book-past-999999": past_the_last_number,
    "run-outputs-unwritable": unwritable_outputs,
}


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon", "runner")))

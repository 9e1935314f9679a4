#!/usr/bin/python3
"""Hostile input through `salon --headless`: damaged asset files of every kind in a copy of the
asset folder, and a data folder the store cannot write (read-only, or full). The game must never
crash: it names a damaged file in its log and either goes on without it or ends with exit code 4;
with a store it cannot write it plays on and says so in the log.

Usage: hostile_e2e.py --salon BIN --assets DIR --work DIR --case NAME [--layoutc BIN --lookups FILE]
       (--list prints the cases; the layout compiler makes the hand-made layouts of the fixtures)"""
import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import zlib
from pathlib import Path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import Failure, Skip as Skipped, check, main  # noqa: E402

# The route every case plays: the title, "Play", the selection, the first girl, her stage. It
# loads every kind of file the game has: layouts (with nested ones), pictures, sounds, particles.
ROUTE = """wait 3
tap @Play
wait 1.5
tap @g1
wait 1.5
"""

# Store cases add checks that the game kept playing with its values in memory.
STORE_ROUTE = ROUTE + "expect store touchState true\n"

SANITIZER_REPORT = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer")
NOBODY = 65534


# --- ways to damage a file (each gets the file's bytes and a seeded random source) ---

def truncated(data, _):
    return data[: len(data) // 3]


def garbage(data, rnd):
    return bytes(rnd.randrange(256) for _ in range(max(64, min(len(data), 4096))))


def empty(_data, _rnd):
    return b""


def flipped_bytes(data, rnd):
    """The same length, the header kept, a few hundred bytes of the body changed."""
    out = bytearray(data)
    for _ in range(min(300, len(out))):
        at = rnd.randrange(min(len(out), 32), len(out)) if len(out) > 32 else rnd.randrange(len(out))
        out[at] = rnd.randrange(256)
    return bytes(out)


def png_size_lie(data, _):
    """A PNG whose header claims a 30000 x 30000 picture over the real, small pixel data."""
    out = bytearray(data)
    if out[:8] == b"\x89PNG\r\n\x1a\n" and out[12:16] == b"IHDR":
        out[16:20] = (30000).to_bytes(4, "big")
        out[20:24] = (30000).to_bytes(4, "big")
    return bytes(out)


def huge_picture(_data, _rnd):
    """A sound PNG of 16384 x 16384 pixels (1 GB decoded, 1 MB on disk)."""
    side = 16384
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    packer = zlib.compressobj(9)
    row = b"\0" + b"\xff\x80\x80\xff" * side
    body = b"".join([packer.compress(row) for _ in range(side)] + [packer.flush()])
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", body) + chunk(b"IEND", b"")


def sound_header_only(data, _):
    """An mp3 that keeps its tag or frame header and loses everything after it."""
    return data[:12]


FIXTURES = Path(__file__).resolve().parent / "fixtures"


def layout_from(fixture):
    """A damage that replaces a layout file with the fixture source compiled by the layout
    compiler in a folder of its own, where the compiler cannot see the files it nests (as if the
    file were made by hand)."""
    def damage(_data, _rnd):
        sources = Path(ARGS.work) / "fixture-sources"
        shutil.rmtree(sources, ignore_errors=True)
        (sources / "fixture").mkdir(parents=True)
        source = sources / "fixture" / Path(fixture).name
        shutil.copy(FIXTURES / fixture, source)
        out = sources / "out.csb"
        done = subprocess.run([ARGS.layoutc, "compile", "--sources", str(sources), "--source", str(source),
                               "--out", str(out), "--assets", ARGS.assets, "--lookups", ARGS.lookups],
                              capture_output=True, text=True)
        check(done.returncode == 0, "layoutc refused the fixture %s:\n%s" % (fixture, done.stderr))
        return out.read_bytes()
    return damage


def particle_flood(data, _):
    """A sound particle list that asks for 5,000 particles of 1,500 points each (seconds a frame)."""
    text = data.decode("utf-8", errors="replace")
    text = re.sub(r"(<key>maxParticles</key>\s*)<integer>[^<]*</integer>", r"\1<integer>5000</integer>", text)
    text = re.sub(r"(<key>startSize</key>\s*)<real>[^<]*</real>", r"\1<real>1500</real>", text)
    text = re.sub(r"(<key>emissionRate</key>\s*)<real>[^<]*</real>", r"\1<real>100000</real>", text)
    check("<integer>5000</integer>" in text and "<real>1500</real>" in text, "the heart list has no pool or size")
    return text.encode()


def absurd_particles(data, _):
    """A particle list whose numbers are out of any sensible range."""
    text = data.decode("utf-8", errors="replace")
    text = re.sub(r"<real>[^<]*</real>", "<real>3e38</real>", text)
    text = re.sub(r"<integer>[^<]*</integer>", "<integer>2147483647</integer>", text)
    text = text.replace("<key>life</key><real>3e38</real>", "<key>life</key><real>-5</real>")
    return text.encode()


# name: (file in the asset folder, damage, what the game must do)
#   "exit4": end with exit code 4, naming the file
#   "named": go on (0) or end with 4, naming the file either way
#   "safe":  go on (0) or end with 4, no crash (headless never reads past the part that is intact)
CASES = {
    "title-backdrop-truncated": ("scenes/title/bg.png", truncated, "exit4"),
    "title-logo-garbage": ("scenes/title/logo.png", garbage, "exit4"),
    "home-button-empty": ("misc/home.png", empty, "exit4"),
    "selection-card-flipped-bytes": ("scenes/selection/card1.png", flipped_bytes, "named"),
    "selection-backdrop-size-lie": ("scenes/selection/bg.png", png_size_lie, "exit4"),
    "title-backdrop-16384-on-a-side": ("scenes/title/bg.png", huge_picture, "exit4"),
    "selection-banner-missing": ("scenes/selection/banner.png", None, "exit4"),
    "music-garbage": ("bg.mp3", garbage, "exit4"),
    "music-empty": ("bg.mp3", empty, "exit4"),
    "button-sound-header-only": ("sounds/updated/selection.mp3", sound_header_only, "safe"),
    "title-layout-truncated": ("scenes/Mian.csb", truncated, "exit4"),
    "title-layout-flipped-bytes": ("scenes/Mian.csb", flipped_bytes, "named"),
    # The title's root nests the title itself ten times (1 KB that once stood for 10^8 nodes).
    "title-layout-nests-itself": ("scenes/Mian.csb", layout_from("nests-itself.json"), "exit4"),
    "girl-skeleton-garbage": ("Armatures/char1.csb", garbage, "exit4"),
    "selection-layout-empty": ("scenes/Selection.csb", empty, "exit4"),
    "hearts-particles-garbage": ("particles/playHeart.plist", garbage, "exit4"),
    "hearts-particles-truncated": ("particles/playHeart.plist", truncated, "exit4"),
    "hearts-particles-absurd-values": ("particles/playHeart.plist", absurd_particles, "named"),
    "hearts-particles-flood": ("particles/playHeart.plist", particle_flood, "exit4"),
    "hearts-particle-picture-garbage": (None, garbage, "exit4"),  # the picture the list names
    "store-read-only-folder": ("store", "read-only", None),
    "store-read-only-with-saved-store": ("store", "read-only-saved", None),
    "store-full-disk": ("store", "full", None),
    "store-full-disk-with-saved-store": ("store", "full-saved", None),
}


# What the exit-4 message must say for a case, beyond naming the file.
MUST_SAY = {
    "title-layout-nests-itself": "nested layout files form a cycle: Mian.csb -> Mian.csb",
    "hearts-particles-flood": "maxParticles 5000 is over the limit of 2000",
    "selection-backdrop-size-lie": "picture 30000 x 30000 is over the limit of 4096 on a side",
    "title-backdrop-16384-on-a-side": "picture 16384 x 16384 is over the limit of 4096 on a side",
}

# A case that runs longer than this has hung (a normal route takes a few seconds).
RUN_TIMEOUT = 120

ARGS = None


def reachable_by_others(path):
    """Every folder above `path` lets other users through, and `path` itself is readable."""
    path = Path(path).resolve()
    for folder in path.parents:
        if not folder.stat().st_mode & 0o001:
            return False
    return bool(path.stat().st_mode & 0o004)


def copy_assets(source, target):
    """A copy of the asset folder; files are hard links where the file system allows (the
    damaged one is replaced, never written through)."""
    if target.exists():
        shutil.rmtree(target)

    def link_or_copy(src, dst):
        try:
            os.link(src, dst)
        except OSError:
            shutil.copy2(src, dst)

    shutil.copytree(source, target, copy_function=link_or_copy)


def particle_picture(assets):
    text = (assets / "particles/playHeart.plist").read_text(errors="replace")
    found = re.search(r"<key>texture</key>\s*<string>([^<]+)</string>", text)
    check(found is not None, "the heart particle list names no picture")
    for folder in ("", "particles/"):
        if (assets / folder / found.group(1)).exists():
            return folder + found.group(1)
    raise Failure("the heart particle picture %s is not in the asset folder" % found.group(1))


def salon_command(args, work, assets, data, script_text):
    script = work / "route.salon"
    script.write_text(script_text)
    return [args.salon, "--headless", "--size", "160x240", "--assets", str(assets), "--data", str(data),
            "--script", str(script)]


def environment():
    return dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")


def run(command, preexec=None):
    try:
        done = subprocess.run(command, env=environment(), capture_output=True, text=True, timeout=RUN_TIMEOUT,
                              preexec_fn=preexec)
    except subprocess.TimeoutExpired:
        raise Failure("salon did not end within %d s" % RUN_TIMEOUT)
    check(not SANITIZER_REPORT.search(done.stderr), "sanitizer report:\n" + done.stderr[-4000:])
    check(done.returncode >= 0, "salon died of signal %d:\n%s" % (-done.returncode, done.stderr[-3000:]))
    return done


def damaged_asset_case(args, name, file, damage, expected, work):
    source = Path(args.assets)
    assets = work / "assets"
    copy_assets(source, assets)
    if file is None:
        file = particle_picture(assets)
    target = assets / file
    check(target.exists(), "the case's file %s is not in the asset folder" % file)
    # A picture with words has a copy per language that comes before the root's: damage the
    # one the game reads whatever its language is.
    for copy in [target] + sorted((assets / "lang").glob("*/" + file)):
        data = copy.read_bytes()
        copy.unlink()  # a hard link: never write through it
        if damage is not None:
            copy.write_bytes(damage(data, random.Random(name)))

    done = run(salon_command(args, work, assets, work / "data", ROUTE))
    log = done.stderr
    base = Path(file).name
    named = [line for line in log.splitlines() if base in line]
    check(done.returncode in (0, 4), "exit code %d (0 or 4 wanted):\n%s" % (done.returncode, log[-3000:]))
    if expected == "exit4":
        check(done.returncode == 4, "the game went on (exit %d) without %s:\n%s" % (done.returncode, file, log[-3000:]))
    if expected in ("exit4", "named"):
        check(named, "the log never names %s:\n%s" % (base, log[-3000:]))
    asset_lines = [line for line in log.splitlines() if "missing or damaged asset" in line]
    if done.returncode == 4:
        check(any(base in line for line in asset_lines),
              "exit code 4 names other files than %s:\n%s" % (base, "\n".join(asset_lines)))
    if name in MUST_SAY:
        check(done.returncode == 4 and any(MUST_SAY[name] in line for line in asset_lines),
              "the exit-4 message does not say %r:\n%s" % (MUST_SAY[name], log[-3000:]))
    print("%s: exit %d; %s" % (name, done.returncode, named[0].strip() if named else "(not named)"))


def store_case(args, name, how, work):
    data = work / "data"
    if data.exists():
        subprocess.run(["chmod", "-R", "u+w", str(data)])
        shutil.rmtree(data)
    data.mkdir(parents=True)
    assets = Path(args.assets)
    if how.endswith("-saved"):
        # A first, normal run leaves a store with the launch's values in it.
        first = run(salon_command(args, work, assets, data, ROUTE))
        check(first.returncode == 0, "the run that saves the store failed:\n" + first.stderr[-3000:])
        check(any(p.name.startswith("salon-store") for p in data.iterdir()), "the first run left no store")

    preexec = None
    if how.startswith("read-only"):
        for path in [data, *data.iterdir()]:
            path.chmod(0o555 if path.is_dir() else 0o444)
        if os.geteuid() == 0:
            # The super-user writes through any permission: run the game as nobody.
            for needed in (args.salon, args.assets, work):
                if not reachable_by_others(needed):
                    raise Skipped("%s is out of reach of an unprivileged user" % needed)
            os.chmod(work, 0o755)

            def preexec():
                os.setgroups([])
                os.setgid(NOBODY)
                os.setuid(NOBODY)
    else:
        def preexec():
            # A full disk: no file of this process may grow. SIGXFSZ would kill it; a full disk does not.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (0, resource.RLIM_INFINITY))

    done = run(salon_command(args, work, assets, data, STORE_ROUTE), preexec)
    log = done.stderr
    check(done.returncode == 0, "the game stopped (exit %d) over its store:\n%s" % (done.returncode, log[-3000:]))
    store_lines = [line for line in log.splitlines() if "store" in line and "this run" in line]
    check(store_lines, "the log never says the store cannot keep values:\n" + log[-3000:])
    print("%s: exit 0; %s" % (name, store_lines[0].strip()))
    subprocess.run(["chmod", "-R", "u+w", str(data)])



def keep_arguments(args):
    # The fixtures' layout compiler and the assets are read far from the case's own call.
    global ARGS
    ARGS = args


def run_hostile_case(case, args):
    file, damage, expected = case
    work = Path(args.work).resolve()
    if file == "store":
        store_case(args, args.case, damage, work)
    else:
        damaged_asset_case(args, args.case, file, damage, expected, work)


if __name__ == "__main__":
    sys.exit(main(CASES, optional=("salon", "assets", "layoutc", "lookups"), after=keep_arguments,
                  call=run_hostile_case))

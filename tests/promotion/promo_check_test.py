#!/usr/bin/python3
"""promo-check end to end against the loopback feed server: good feeds, faulty pictures and
feeds, a second run over the same folder, and bad command lines.

usage: promo_check_test.py PROMO_CHECK FEED_SERVER_SCRIPT
"""
import os
import subprocess
import sys
import tempfile


def picture(seed, size=2500):
    return bytes([0xFF, 0xD8, 0xFF, 0xE0]) + bytes((i * 31 + seed * 7) & 0xFF for i in range(size - 4))


def main():
    promo_check, server_script = sys.argv[1], sys.argv[2]
    work = tempfile.TemporaryDirectory(prefix="promo-check-test-")
    root = os.path.join(work.name, "served")
    os.mkdir(root)
    server = subprocess.Popen(["/usr/bin/python3", server_script, root], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline().split()[1])
    base = "http://127.0.0.1:%d" % port

    def put(name, data):
        with open(os.path.join(root, name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())

    put("portrait.jpg", picture(1))
    put("landscape.jpg", picture(2, 4000))
    for i in range(11):
        put("more%d.jpg" % i, picture(10 + i))
    put("half.jpg", picture(3, 30000))

    def banner(portrait, landscape):
        return ("<ads><ad><portrait>%s</portrait><landscape>%s</landscape>"
                "<link>market://details?id=banner</link><showAd>1</showAd></ad></ads>" % (portrait, landscape))

    def more_apps(images):
        return "<games>" + "".join(
            "<game><name>Game %d</name><image>%s</image><link>market://details?id=g%d</link></game>" % (i, url, i)
            for i, url in enumerate(images)) + "</games>"

    put("banner.xml", banner(base + "/files/portrait.jpg", base + "/files/landscape.jpg"))
    put("more.xml", more_apps([base + "/files/more%d.jpg" % i for i in range(11)]))
    put("banner-404.xml", banner(base + "/files/portrait.jpg", base + "/status/404"))
    put("more-cut.xml", more_apps([base + "/files/more0.jpg", base + "/cut/half.jpg"]))
    put("banner-file.xml", banner("file:///etc/hostname", base + "/files/landscape.jpg"))

    results = []

    def run(name, args, want_code, want_in=(), data=None, want_files=None):
        data = data or os.path.join(work.name, name)
        cmd = [promo_check] + [a.replace("DATA", data) for a in args]
        proc = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
        problems = []
        if proc.returncode != want_code:
            problems.append("exit %d, wanted %d" % (proc.returncode, want_code))
        for text in want_in:
            if text not in proc.stdout + proc.stderr:
                problems.append("output lacks %r" % text)
        if want_files is not None and os.path.isdir(data):
            files = sorted(f for f in os.listdir(data) if not f.startswith("salon-store"))
            if files != sorted(want_files):
                problems.append("files %s, wanted %s" % (files, sorted(want_files)))
        results.append((name, problems))
        print("%s %s" % ("ok  " if not problems else "FAIL", name))
        if problems or os.environ.get("PROMO_CHECK_VERBOSE"):
            for p in problems:
                print("     " + p)
            print(proc.stdout + proc.stderr)

    all_pictures = ["gameName0.jpg", "gameName1.jpg"] + ["moregameName%d.jpg" % i for i in range(11)]
    good = ["--banner", base + "/files/banner.xml", "--more-apps", base + "/files/more.xml", "--data", "DATA"]
    run("goodFeeds", good, 0,
        ["downloadBigBanner = true", "downloadmoreapps = true", "BiggBannerlinkget0 = \"market://details?id=banner\"",
         "gameName0.jpg 2500 bytes", "gameName1.jpg 4000 bytes", "moregameName10.jpg 2500 bytes",
         "moregamelinkget10 = \"market://details?id=g10\"", "banner feed: complete, 2 of 2 pictures",
         "more-apps feed: complete, 11 of 11 pictures", "result: ok"], want_files=all_pictures)
    # The same folder again: the launch clears the skip flags, so everything is fetched anew.
    run("secondRunSameFolder", good, 0, ["result: ok"], data=os.path.join(work.name, "goodFeeds"),
        want_files=all_pictures)
    run("bannerPictureNotFound", ["--banner", base + "/files/banner-404.xml", "--data", "DATA"], 1,
        ["HTTP status 404", "downloadComplete1gameName0 = true", "downloadComplete1gameName1 = false",
         "downloadBigBanner = false", "rulesloadBiggerBannerResponce = \"NULL\"", "result: FAILED"],
        want_files=["gameName0.jpg"])
    run("moreAppsPictureCut", ["--more-apps", base + "/files/more-cut.xml", "--data", "DATA"], 1,
        ["downloadCompletemoregameName0 = true", "downloadCompletemoregameName1 = false", "downloadmoreapps = false"],
        want_files=["moregameName0.jpg"])
    run("pictureFileAddress", ["--banner", base + "/files/banner-file.xml", "--data", "DATA"], 1,
        ["only http and https"], want_files=["gameName1.jpg"])
    run("feedNotFound", ["--banner", base + "/status/404", "--data", "DATA"], 1,
        ["banner feed: HTTP status 404", "result: FAILED"], want_files=[])
    run("noDataFolder", ["--banner", base + "/files/banner.xml"], 2, ["--data DIR is required"])
    run("unknownOption", ["--banner", base + "/files/banner.xml", "--colour", "red", "--data", "DATA"], 2,
        ["unknown option --colour"])
    run("optionWithoutValue", ["--data", "DATA", "--banner"], 2, ["--banner needs a value"])

    server.stdin.close()
    server.wait(timeout=10)
    failed = sum(1 for _, p in results if p)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

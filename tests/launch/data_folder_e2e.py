#!/usr/bin/env python3
"""The desktop program keeps its store where earlier versions did: with no --data it writes
salon-store.sqlite under $XDG_DATA_HOME/salon, else under ~/.local/share/salon, and nowhere else."""
import argparse
import os
import shutil
import subprocess
import sys


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(found)


def run_case(salon, assets, work, xdg):
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    env.pop("XDG_DATA_HOME", None)
    if xdg:
        env["XDG_DATA_HOME"] = os.path.join(work, "xdg")
    done = subprocess.run([salon, "--headless", "--frames", "3", "--assets", assets], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    if done.returncode != 0:
        return "exit code %d: %s" % (done.returncode, done.stderr.decode(errors="replace")[-400:])
    expected = ["xdg/salon/salon-store.sqlite"] if xdg else ["home/.local/share/salon/salon-store.sqlite"]
    # The store may keep its journal files beside it; anything else is a file in a wrong place.
    got = [f for f in files_under(work) if not f.endswith(("-wal", "-shm", "-journal"))]
    if got != expected:
        return "files written %s, expected %s" % (got, expected)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--salon", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    failures = []
    for name, xdg in (("xdg", True), ("home", False)):
        problem = run_case(args.salon, args.assets, os.path.join(args.work, name), xdg)
        print("%s: %s" % (name, problem or "ok"))
        if problem:
            failures.append(name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

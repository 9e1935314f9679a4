#!/usr/bin/python3
"""Checks that the engine's module libraries call one another only along the table of uses: a
symbol one module's archive needs may come from a module it uses, never from another (a module
below that calls up, through a forward declaration the include trees cannot see). Usage:
  links_one_way.py MODULE=ARCHIVE=USED,USED ...
Exit 0 passed, 1 failed."""
import subprocess
import sys


def symbols(archive, which):
    listed = subprocess.run(["nm", "-C", which, archive], capture_output=True, text=True, check=True).stdout
    found = set()
    for line in listed.splitlines():
        parts = line.split(None, 2)
        if which == "--undefined-only" and len(parts) == 2 and parts[0] == "U":
            found.add(parts[1])
        elif which == "--defined-only" and len(parts) == 3 and parts[1] in "TWVBDRtwvbdr" and parts[1].isupper():
            found.add(parts[2])
    return found


def main(arguments):
    modules = {}
    for argument in arguments:
        name, archive, uses = argument.split("=", 2)
        modules[name] = (archive, set(filter(None, uses.split(","))))
    defined = {name: symbols(archive, "--defined-only") for name, (archive, _) in modules.items()}
    wrong = []
    for name, (archive, uses) in modules.items():
        needed = symbols(archive, "--undefined-only")
        for other, theirs in defined.items():
            if other == name or other in uses:
                continue
            for symbol in sorted(needed & theirs):
                wrong.append("%s calls %s, which is %s's, but %s does not use %s" % (name, symbol, other, name, other))
    for line in wrong:
        print(line)
    print("%d calls against the table of uses among %d modules" % (len(wrong), len(modules)))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/python3
"""scripts/include-check on small planted trees: each case is one file with one include, and
whether the check must refuse it. Exit 0 passed, 1 failed."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "include-check")

# (file, include line, refused)
CASES = [
    ("game/app/Makeover.cpp", "#include <sqlite3.h>", True),
    ("game/app/Makeover.cpp", "#include <SDL2/SDL.h>", True),
    ("game/app/Makeover.cpp", "#include <SDL_mixer.h>", True),
    ("game/app/Makeover.cpp", '#include "curl/curl.h"', True),
    ("game/scenes/MainMenu.h", "#include <box2d/box2d.h>", True),
    ("game/dialogs/Panel.cpp", "#include <pugixml.hpp>", True),
    ("game/app/Flags.cpp", "#  include <nlohmann/json.hpp>", True),
    ("game/jni/main.cpp", "#include <jni.h>", True),
    ("engine/scene/Node.cpp", "#include <sqlite3.h>", True),
    ("engine/desktop/Runner.cpp", "#include <nlohmann/json.hpp>", True),
    ("engine/render/Texture.cpp", "#include <SDL.h>", True),
    ("engine/platform/Platform.cpp", "#include <jni.h>", True),
    ("engine/io/UserDefault.cpp", "#include <sqlite3.h>", False),
    ("engine/io/HttpTransfer.cpp", "#include <curl/curl.h>", False),
    ("engine/physics/PhysicsWorld.cpp", "#include <box2d/box2d.h>", False),
    ("engine/scene/ParticleSystem.cpp", "#include <pugixml.hpp>", False),
    ("engine/base/TraceJson.h", "#include <nlohmann/json.hpp>", False),
    ("engine/render/sdl/SdlRenderer.cpp", "#include <SDL.h>", False),
    ("engine/platform/jni/JniJavaHost.h", "#include <jni.h>", False),
    ("game/app/Makeover.cpp", "#include <string>", False),
    ("game/app/Makeover.cpp", '#include "engine/scene/Node.h"', False),
    ("game/app/Makeover.cpp", "// #include <sqlite3.h> in a comment", False),
]


def run(relative, line):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "engine"))
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as source:
            source.write("// planted\n%s\n" % line)
        return subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)


def main():
    failures = 0
    for relative, line, refused in CASES:
        done = run(relative, line)
        named = relative + ":2:" in done.stdout
        if refused and (done.returncode != 1 or not named):
            print("FAIL %s: %r was let through (exit %d) %s" % (relative, line, done.returncode, done.stdout))
            failures += 1
        elif not refused and done.returncode != 0:
            print("FAIL %s: %r was refused (exit %d) %s" % (relative, line, done.returncode, done.stdout))
            failures += 1
    repository = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
    if repository.returncode != 0:
        print("FAIL this checkout:\n" + repository.stdout)
        failures += 1
    print("%d of %d cases failed" % (failures, len(CASES) + 1))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""End-to-end cases of the launch and the title, driven through `salon --headless` and checked
on its trace. Each case names a script (or a frame count), runs the program on a fresh data
folder and checks the trace lines. Usage: title_e2e.py --salon BIN --work DIR --case NAME"""
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "common"))
from salon_e2e import Trace, check, main  # noqa: E402


def run_salon(args, work, name, script=None, frames=None, fresh=True):
    data = os.path.join(work, name + "-data")
    if fresh and os.path.exists(data):
        shutil.rmtree(data)
    trace = os.path.join(work, name + ".jsonl")
    command = [args.salon, "--headless", "--data", data, "--trace", trace]
    if args.assets:
        command += ["--assets", args.assets]
    if script is not None:
        path = os.path.join(work, name + ".salon")
        with open(path, "w", encoding="utf-8") as f:
            f.write(script.replace("@WORK@", work))
        command += ["--script", path]
    if frames is not None:
        command += ["--frames", str(frames)]
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
    check(done.returncode == 0, "salon exited with %d: %s" % (done.returncode, done.stderr.strip()[-2000:]))
    return Trace(trace)


def launch_on_fresh_data(args, work):
    t = run_salon(args, work, "launch", frames=60)
    check(t.count("log", tag="main") == 1, "one start-up line under tag main")
    hide = t.first("bridge", method="hideAd", args=[1])
    check(hide >= 0, "the title's set-up asks hideAd(1)")
    banner = t.first("store", key="bannerAllowed", value=True)
    resets = [t.first("store", key=k, value=False) for k in ("downloadBigBanner", "downloadmoreapps", "dDone", "exitVisible")]
    check(all(r > banner > hide for r in resets), "the four keys are written false after the title's set-up")
    gate = t.first("store", key="touchState", value=True)
    check(gate > max(resets), "the launch opens the touch gate after the four keys")
    enter = t.first("scene", name="MainMenu", event="enter")
    check(enter > gate, "the title enters after the launch writes")
    music = t.first("music", op="play", file="bg.mp3", loop=True)
    check(0 <= music < enter, "the title's set-up starts bg.mp3 looping")
    check(t.first("log", text="sound is on?? 1") >= 0, "the music line is logged")
    for girl in ("girl1", "FileNode_2", "FileNode_3"):
        check(t.count("animation", node=girl, name="ani1", loop=True) == 1, girl + " idles with ani1")
    intro_once = t.find("animation", node="Mian", name="ani1", loop=False)
    intro_loop = t.find("animation", node="Mian", name="ani2", loop=True)
    check(len(intro_once) == 1 and len(intro_loop) == 1, "the intro plays ani1 once, then ani2 looping")
    check(29 <= t.events[intro_once[0]]["f"] <= 31, "ani1 about 1 s after the entry")
    check(59 <= t.events[intro_loop[0]]["f"] <= 61, "ani2 about 2 s after the entry")
    check(t.count("effect") == 0 and t.count("url") == 0, "nothing else sounds or opens by itself")


def hidden_buttons_stay_hidden(args, work):
    script = """wait 5
expect node MoreApps hidden
expect node rate hidden
tap 0 0
wait 0.5
expect scene MainMenu
"""
    t = run_salon(args, work, "hidden", script=script)
    check(t.count("url") == 0, "the more-apps button at scale 0 answers no touch")


def play_early(args, work):
    script = """frames 2
tap @Play
wait 1
expect scene GamePlaySceneLevelSelection
expect store touchState true
"""
    t = run_salon(args, work, "early", script=script)
    touch = t.first("log", text=" _ 1  _ e = 0")
    check(touch >= 0, "the early touch passes the gate")
    stop = t.first("effect", touch, op="stop-all")
    closed = t.first("store", touch, key="touchState", value=False)
    anim = t.first("animation", touch, node="Mian", name="Play", loop=False)
    sound = t.first("effect", touch, op="play", file="sounds/updated/selection.mp3")
    enter = t.first("scene", touch, name="GamePlaySceneLevelSelection", event="enter")
    check(touch < stop < closed < anim < sound < enter, "Play: effects stop, gate closes, animation, sound, next scene")
    check(t.count("scene", name="MainMenu", event="exit") == 1, "the title leaves once")


def play_double(args, work):
    script = """wait 2.5
tap @Play
tap 320 112
wait 1
expect scene GamePlaySceneLevelSelection
"""
    t = run_salon(args, work, "double", script=script)
    check(t.count("scene", name="GamePlaySceneLevelSelection", event="enter") == 1, "one scene change")
    check(t.count("animation", node="Mian", name="Play") == 1, "Play answered once")
    check(t.count("effect", op="play", file="sounds/updated/selection.mp3") == 1, "one button sound")
    # The second tap lands on the selection stage once the fade is over, never on the title.
    left = t.first("scene", name="MainMenu", event="exit")
    title_touches = [i for i in t.find("log", text=" _ 1  _ e = 0") if i < left]
    check(len(title_touches) == 1, "the title saw one touch")


def music_off(args, work):
    script = """wait 1
tap 65 100
wait 0.5
expect store soundState false
tap @Play
wait 1
tap 63 790
wait 1
expect scene MainMenu
dump @WORK@/music-off-title.json
"""
    t = run_salon(args, work, "music-off", script=script)
    off = t.first("log", text="sound off call")
    check(off >= 0 and t.first("log", text="is touch :: 1") < off, "the button turns music off with the gate open")
    check(t.first("music", off, op="volume", volume=0.0) >= 0, "music muted")
    check(t.count("music", off, op="play") == 0, "no music starts after it is turned off")
    check(t.count("music", op="stop") == 0, "muted, never stopped")
    back = t.find("scene", name="MainMenu", event="enter")
    check(len(back) == 2, "the title came back")
    check(t.first("log", back[0], text="sound is on?? 0") >= 0, "the new title knows the music is off")
    with open(os.path.join(work, "music-off-title.json"), encoding="utf-8") as f:
        tree = json.load(f)
    pictures = []

    def walk(node):
        if node.get("picture"):
            pictures.append(node["picture"])
        for child in node.get("children", []):
            walk(child)
    walk(tree)
    check("soundOff.png" in pictures and "soundOn.png" not in pictures, "the button shows soundOff.png")

    # And the next run of the program: still off, still no music.
    t = run_salon(args, work, "music-off", frames=10, fresh=False)
    check(t.count("music", op="play") == 0, "a new run with music off starts no music")
    check(t.first("log", text="sound is on?? 0") >= 0, "and says so")


def background_and_back(args, work):
    script = """wait 1
background
frames 30
foreground
wait 1
expect scene MainMenu
"""
    t = run_salon(args, work, "background", script=script)
    check(t.count("app", event="background") == 1 and t.count("app", event="foreground") == 1, "both moments traced")
    away = t.first("app", event="background")
    check(t.count("music", away) == 0, "the music is neither stopped nor restarted")
    check(t.count("scene", away) == 0, "the title is not restarted")


CASES = {
    "launch": launch_on_fresh_data,
    "hidden-buttons": hidden_buttons_stay_hidden,
    "play-early": play_early,
    "play-double": play_double,
    "music-off": music_off,
    "background": background_and_back,
}


if __name__ == "__main__":
    sys.exit(main(CASES, required=("salon",), optional=("assets",), call=lambda case, args: case(args, args.work)))

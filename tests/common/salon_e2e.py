"""What the end-to-end checkers share: the failure and skip signals, `check`, the reader of the
JSON-lines trace, running a program headless on a script, the exit code of one case and the
command line every checker has (`main`). Each checker imports it through sys.path, relative to its
own file."""
import argparse
import json
import os
import shutil
import subprocess

SKIPPED = 77


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Trace:
    """The events of one run, in order; lookups by kind and equal fields, as indices or events."""

    def __init__(self, path=None, events=None):
        if path:
            with open(path, encoding="utf-8") as f:
                events = [json.loads(line) for line in f if line.strip()]
        self.events = events or []

    def since(self, index):
        """The events from `index` on (the stages before it left theirs in the trace too)."""
        return type(self)(events=self.events[max(index, 0):])

    def find(self, kind, start=0, **fields):
        """Indices of the events of `kind` (from `start`) whose fields equal the given ones."""
        return [i for i, e in enumerate(self.events) if i >= start and e.get("kind") == kind
                and all(e.get(k) == v for k, v in fields.items())]

    def matching(self, kind, **fields):
        """The events themselves of `kind` whose fields equal the given ones."""
        return [self.events[i] for i in self.find(kind, **fields)]

    def first(self, kind, start=0, **fields):
        found = self.find(kind, start, **fields)
        return found[0] if found else -1

    def last(self, kind, start=0, **fields):
        found = self.find(kind, start, **fields)
        return found[-1] if found else -1

    def count(self, kind, start=0, **fields):
        return len(self.find(kind, start, **fields))

    def frame(self, index):
        return self.events[index]["f"]

    def frames(self, kind, **fields):
        return [self.events[i]["f"] for i in self.find(kind, **fields)]

    def writes(self, key):
        return [self.events[i]["value"] for i in self.find("store", key=key)]


def fresh_folder(path):
    """Removes what a previous run left at `path`; returns the path."""
    if os.path.exists(path):
        shutil.rmtree(path)
    return path


# The game takes its language from these; a run for a check or a screenshot is in English
# whatever the machine's locale, unless the case sets one.
LOCALE_VARIABLES = ("LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE")


def headless_env(**variables):
    """The environment of a headless run: SDL without a screen or a sound device, no locale (so
    English), plus `variables`."""
    env = {k: v for k, v in os.environ.items() if k not in LOCALE_VARIABLES}
    return dict(env, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", **variables)


def launch(program, work, name, script, data, assets=None, seed=None, env=None, timeout=120, size=None,
           preexec=None):
    """Writes `script` (@WORK@ replaced by `work`) to work/name.salon and runs `program` headless on
    it with the data folder and the trace work/name.jsonl; returns the finished process and the
    trace's path. `size` ("WxH") sets the frame-buffer size; `preexec` runs in the child before the
    program starts (limits, signals)."""
    path = os.path.join(work, name + ".salon")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script.replace("@WORK@", work))
    trace = os.path.join(work, name + ".jsonl")
    command = [program, "--headless"]
    if seed is not None:
        command += ["--seed", str(seed)]
    command += ["--data", data, "--trace", trace]
    if assets is not None:
        command += ["--assets", assets]
    if size is not None:
        command += ["--size", size]
    command += ["--script", path]
    done = subprocess.run(command, env=headless_env() if env is None else env, capture_output=True, text=True,
                          timeout=timeout, preexec_fn=preexec)
    return done, trace


def run_script(program, work, name, script, data, trace_type=Trace, **options):
    """`launch`, which must exit 0; returns its trace."""
    done, trace = launch(program, work, name, script, data, **options)
    check(done.returncode == 0, "%s exited with %d: %s" % (name, done.returncode, done.stderr.strip()[-2000:]))
    return trace_type(trace)


def run_case(name, case, *arguments):
    """Runs one case and returns the exit code: 0 passed, 1 failed, 77 skipped."""
    try:
        case(*arguments)
    except Skip as skip:
        print("skipped: %s" % skip)
        return SKIPPED
    except Failure as failure:
        print("FAILED %s: %s" % (name, failure))
        return 1
    print("passed %s" % name)
    return 0


def main(cases, required=(), optional=(), extra=None, after=None, per_case_work=False, call=None, description=None):
    """The command line of every checker, and its exit code. `--work DIR --case NAME` runs one of
    `cases` (a dict of name to case); `--list` prints the names, `;`-separated, for a build that
    makes one test per case. `required` and `optional` name the path options the checker takes
    (`"salon"` for `--salon`, `"grown-up-check"` for `--grown-up-check` ...); `extra(parser)` adds
    options of its own and `after(args)` turns the parsed values into what the cases read. With
    `per_case_work` every case works in a folder of its own below `--work`. A case is called
    `call(case, args)`, by default `case(args)`."""
    parser = argparse.ArgumentParser(description=description)
    # Required path options are checked after parsing, so that `--list` (asked at configure
    # time, before any program is built) needs none of them.
    for name in required:
        parser.add_argument("--" + name, help="required to run a case")
    for name in optional:
        parser.add_argument("--" + name)
    if extra:
        extra(parser)
    parser.add_argument("--work")
    parser.add_argument("--case", choices=sorted(cases))
    parser.add_argument("--list", action="store_true", help="print the cases and stop")
    args = parser.parse_args()
    if args.list:
        print(";".join(cases))
        return 0
    missing = ["--" + name for name in required if getattr(args, name.replace("-", "_")) is None]
    if missing:
        parser.error("the following arguments are required: " + ", ".join(missing))
    if not args.work or not args.case:
        parser.error("--work and --case are needed to run a case")
    if after:
        after(args)
    if per_case_work:
        args.work = os.path.join(args.work, args.case)
    os.makedirs(args.work, exist_ok=True)
    case = cases[args.case]
    return run_case(args.case, (lambda: call(case, args)) if call else (lambda: case(args)))

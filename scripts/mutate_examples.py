#!/usr/bin/env python3
"""Runs orvik-cli on mutated copies of the examples and fails when a run exits 0 although its
output holds nan or inf, or when orvik-cli crashes (killed by a signal, or an exit status other
than 0 and 2). Usage: scripts/mutate_examples.py ORVIK_CLI [RUNS] [SEED]"""

import os
import random
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "examples")

# The command each kind of example runs with; {} is the mutated file.
COMMANDS = {
    ".in1": [["adjust", "level", "{}"], ["run", "{}", "adjust"], ["run", "{}", "closure"]],
    ".in2": [["adjust", "plane", "{}"]],
    ".vct": [["adjust", "gps3d", "{}"], ["adjust", "gps2d", "{}"]],
    ".tm": [["dxf", "{}", "-o", "{}.dxf"]],
    ".htr": [["run", "{}", "adjust"], ["project", "export", "{}", "--block", "0", "-o", "{}.csv"]],
    ".pxy": [["project", "export", "{}", "--block", "0", "-o", "{}.csv"]],
}

NUMBER = re.compile(rb"-?\d+(\.\d+)?([eE][-+]?\d+)?")
REPLACEMENTS = [b"0", b"-0", b"1e308", b"-1e308", b"NaN", b"inf", b"99.99", b"0.5999", b"95", b"-400",
                b"1e10", b"", b"\xef\xbc\x8c", b"\xef\xbc\x91"]
NON_FINITE = re.compile(rb"(?i)\b-?(nan|inf|infinity)\b")


def mutate(data, rng):
    lines = data.split(b"\n")
    kind = rng.randrange(6)
    if kind == 0 and lines:  # a number replaced by a bad one
        numbers = list(NUMBER.finditer(data))
        if numbers:
            m = rng.choice(numbers)
            return data[:m.start()] + rng.choice(REPLACEMENTS) + data[m.end():]
    if kind == 1 and len(lines) > 1:  # a line keyed twice, with or without a change
        i = rng.randrange(len(lines))
        copy = lines[i] if rng.random() < 0.5 else mutate(lines[i], rng)
        lines.insert(rng.randrange(len(lines)), copy)
        return b"\n".join(lines)
    if kind == 2 and len(lines) > 1:  # a line lost
        del lines[rng.randrange(len(lines))]
        return b"\n".join(lines)
    if kind == 3:  # commas as a Chinese input method types them
        return data.replace(b",", b"\xef\xbc\x8c", rng.randrange(1, 4))
    if kind == 4 and data:  # a flipped byte
        i = rng.randrange(len(data))
        return data[:i] + bytes([data[i] ^ (1 << rng.randrange(8))]) + data[i + 1:]
    if data:  # a piece cut out
        i = rng.randrange(len(data))
        return data[:i] + data[i + rng.randrange(1, 40):]
    return data


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    cli = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    examples = []
    for folder, _, files in os.walk(EXAMPLES):
        for f in sorted(files):
            ext = os.path.splitext(f)[1].lower()
            if ext in COMMANDS:
                examples.append((os.path.join(folder, f), ext))
    examples.sort()
    bad = 0
    with tempfile.TemporaryDirectory(prefix="orvik_mutate_") as work:
        for run in range(runs):
            path, ext = examples[run % len(examples)]
            with open(path, "rb") as f:
                data = f.read()
            for _ in range(rng.randrange(1, 4)):
                data = mutate(data, rng)
            target = os.path.join(work, "m%d%s" % (run, ext))
            with open(target, "wb") as f:
                f.write(data)
            for command in COMMANDS[ext]:
                args = [cli] + [a.replace("{}", target) for a in command]
                try:
                    r = subprocess.run(args, capture_output=True, timeout=60)
                except subprocess.TimeoutExpired:
                    print("hang: %s (%s)" % (" ".join(args[1:]), os.path.basename(path)))
                    bad += 1
                    continue
                why = None
                if r.returncode not in (0, 2):
                    why = "exit %d" % r.returncode
                elif r.returncode == 0 and NON_FINITE.search(r.stdout):
                    why = "exit 0 with nan/inf in the output"
                if why:
                    bad += 1
                    keep = os.path.join(ROOT, "build", "mutations")
                    os.makedirs(keep, exist_ok=True)
                    kept = os.path.join(keep, os.path.basename(target))
                    with open(kept, "wb") as f:
                        f.write(data)
                    print("%s: %s (from %s, kept as %s)\n%s" %
                          (why, " ".join(args[1:]), os.path.basename(path), kept, r.stderr.decode(errors="replace")[-500:]))
            for leftover in os.listdir(work):
                os.remove(os.path.join(work, leftover))
    print("%d mutated runs over %d examples, %d failures" % (runs, len(examples), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

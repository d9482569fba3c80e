#!/usr/bin/env python3
"""Writes a levelling strip as observation text for `orvik-cli adjust level`.

The strip is two points wide: every point is levelled to the next one along its side and to its
partner across the strip, and every 50th point is a known height. Lengths are 0.4-1.6 km, ten
stations per segment, and the height differences carry 0.8 mm/sqrt(km) of noise.

    scripts/gen_level_network.py --points 10000 --seed 1 > strip-10000.in1
"""
import argparse
import math
import random
import sys


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--points", type=int, required=True, help="number of points (at least 4)")
    ap.add_argument("--seed", type=int, default=1, help="random seed")
    a = ap.parse_args()
    if a.points < 4:
        ap.error("--points must be at least 4")
    rnd = random.Random(a.seed)
    n = a.points
    h = [100.0 + 5.0 * math.sin(i / 40.0) + (i % 2) * 0.7 for i in range(n)]
    out = sys.stdout
    for i in range(0, n, 50):
        out.write(f"P{i},{h[i]:.5f}\n")

    def segment(p: int, q: int) -> None:
        s = rnd.uniform(0.4, 1.6)
        dh = h[q] - h[p] + rnd.gauss(0.0, 0.0008) * math.sqrt(s)
        out.write(f"P{p},P{q},{dh:.5f},{s:.3f},10\n")

    for i in range(n - 2):
        segment(i, i + 2)  # along the strip
    for i in range(0, n - 1, 2):
        segment(i, i + 1)  # across it


if __name__ == "__main__":
    main()

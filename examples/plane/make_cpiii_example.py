#!/usr/bin/env python3
"""Writes the CPIII example: a railway strip of free stations and CPIII pairs, and a re-survey of
the same strip in which two CPIII points moved.

    python3 make_cpiii_example.py --generator PATH/gen_network.py [--outdir DIR]

The strip comes from the synthetic network generator given (standard library only). The known
pairs are renamed CPII-... so that the checks treat them as CPI/CPII points. The re-survey has the
same stations and targets, fresh measuring noise, and the points in MOVED displaced.
"""
import argparse
import importlib.util
import os
import re

POINTS = 64
SEED = 18
RESURVEY_SEED = 1018
# Several rounds per station, as the rules ask: 0.7″ and 0.5 mm + 0.5 mm/km per reduced reading.
SIGMA_DIRECTION = 0.7
SIGMA_DISTANCE = (0.5, 0.5)
# point: (dx, dy) in metres, in the re-survey
MOVED = {"C00005R": (0.008, -0.004), "C00016L": (-0.003, 0.009)}


def load_generator(path):
    found = importlib.util.spec_from_file_location("gen_network", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def make(gen, seed, noise_seed=None, moved=None):
    original = gen.strip

    def strip(n_points, args, rnd):
        pts, known, stations = original(n_points, args, rnd)
        for name, (dx, dy) in (moved or {}).items():
            pts[name] = (pts[name][0] + dx, pts[name][1] + dy)
        if noise_seed is not None:
            rnd.seed(noise_seed)  # same geometry, new measurements
        return pts, known, stations

    gen.strip = strip
    try:
        args = argparse.Namespace(points=POINTS, layout="strip", seed=seed, sdir=SIGMA_DIRECTION, sdist=SIGMA_DISTANCE,
                                  pair_spacing=60.0, station_spacing=120.0, half_width=4.0,
                                  radius=3000.0, reach=4, grid_spacing=250.0, known_every=10,
                                  gama_approx=False, output="")
        text, _xml, _pts, known, _n_dir, _n_dist = gen.build(args)
    finally:
        gen.strip = original
    for name in known:
        text = re.sub(r"\b%s\b" % re.escape(name), "CPII-" + name, text)
    return text


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--generator", required=True, help="path of gen_network.py")
    ap.add_argument("--outdir", default=os.path.dirname(os.path.abspath(__file__)))
    a = ap.parse_args()
    gen = load_generator(a.generator)
    for name, text in (("cpiii-strip.in2", make(gen, SEED)),
                       ("cpiii-resurvey.in2", make(gen, SEED, RESURVEY_SEED, MOVED))):
        with open(os.path.join(a.outdir, name), "w", newline="\n") as f:
            f.write(text)
        print(name)


if __name__ == "__main__":
    main()

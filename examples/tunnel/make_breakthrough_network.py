#!/usr/bin/env python3
"""Writes the control network over the example tunnel (K13+200 to K16+100 of ../road/highway.rd):
portal points and their backsights at both ends and four points over the mountain, directions and
distances with measuring noise, two known points.

    python3 make_breakthrough_network.py --cli PATH/orvik-cli [--outdir DIR]

The points are placed by chainage and offset on the road's centre line (orvik-cli road stakes).
Adjust it and save the network result file for the breakthrough estimate with
    orvik-cli run tunnel-control.in2 net-result -o tunnel-control.dat
"""
import argparse
import math
import os
import random
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROAD = os.path.join(HERE, "..", "road", "highway.rd")
SEED = 6
SIGMA_DIRECTION = 1.0  # seconds
SIGMA_DISTANCE = (2.0, 2.0)  # mm + mm/km
# name: (continuous chainage, offset right of the centre line)
POINTS = {
    "JK1": (13200.0, -12.0), "JK2": (12750.0, 35.0), "JK3": (12900.0, -260.0),
    "D1": (13700.0, 320.0), "D2": (14300.0, -350.0), "D3": (14900.0, 330.0), "D4": (15500.0, -320.0),
    "CK1": (16100.0, 14.0), "CK2": (16480.0, -30.0), "CK3": (16350.0, 270.0),
}
KNOWN = ["JK3", "CK3"]
# station: targets in the order of the readings (the first reads 0)
STATIONS = {
    "JK1": ["JK2", "JK3", "D2", "D1"], "JK2": ["JK3", "JK1", "D1"], "JK3": ["JK1", "JK2", "D2"],
    "D1": ["JK2", "JK1", "D2", "D3"], "D2": ["JK3", "JK1", "D1", "D3", "D4"], "D3": ["D1", "D2", "D4", "CK1"],
    "D4": ["D2", "D3", "CK1", "CK3"], "CK1": ["CK2", "CK3", "D4", "D3"], "CK2": ["CK1", "CK3"],
    "CK3": ["CK1", "CK2", "D4"],
}
# Distances measured once, from the first point.
DISTANCES = [("JK1", "JK2"), ("JK1", "JK3"), ("JK2", "JK3"), ("JK1", "D1"), ("JK1", "D2"), ("JK2", "D1"),
             ("D1", "D2"), ("D2", "D3"), ("D3", "D4"), ("D1", "D3"), ("D2", "D4"), ("D3", "CK1"), ("D4", "CK1"),
             ("D4", "CK3"), ("CK1", "CK2"), ("CK1", "CK3"), ("CK2", "CK3"), ("JK3", "D2")]


def place(cli, chainage, offset):
    out = subprocess.run([cli, "road", "stakes", ROAD, "--from", str(chainage), "--to", str(chainage),
                          "--step", "1", "--offset", str(offset)], check=True, capture_output=True, text=True)
    row = [l for l in out.stdout.splitlines() if l and l[0].isdigit()][0].split(",")
    return float(row[1]), float(row[2])


def dms(rad):
    deg = math.degrees(rad) % 360.0
    d = int(deg)
    m = int((deg - d) * 60.0)
    s = ((deg - d) * 60.0 - m) * 60.0
    if s >= 59.995:
        s, m = 0.0, m + 1
    if m == 60:
        m, d = 0, d + 1
    return "%d.%02d%04d" % (d % 360, m, round(s * 100))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--outdir", default=HERE)
    a = ap.parse_args()
    xy = {n: place(a.cli, *p) for n, p in POINTS.items()}
    rnd = random.Random(SEED)
    az = lambda p, q: math.atan2(xy[q][1] - xy[p][1], xy[q][0] - xy[p][0])
    dist = lambda p, q: math.hypot(xy[q][0] - xy[p][0], xy[q][1] - xy[p][1])
    lines = ["%g,%g,%g" % (SIGMA_DIRECTION, *SIGMA_DISTANCE)]
    lines += ["%s,%.4f,%.4f" % (n, *xy[n]) for n in KNOWN]
    measured = {}
    for p, q in DISTANCES:
        s = dist(p, q)
        sigma = math.hypot(SIGMA_DISTANCE[0], SIGMA_DISTANCE[1] * s / 1000.0) / 1000.0
        measured.setdefault(p, []).append((q, s + rnd.gauss(0.0, sigma)))
    for station, targets in STATIONS.items():
        lines.append(station)
        zero = az(station, targets[0])
        for i, t in enumerate(targets):
            reading = 0.0 if i == 0 else (az(station, t) - zero + math.radians(rnd.gauss(0.0, SIGMA_DIRECTION) / 3600.0))
            lines.append("%s,L,%s" % (t, dms(reading)))
        for t, s in measured.pop(station, []):
            lines.append("%s,S,%.4f" % (t, s))
    assert not measured
    with open(os.path.join(a.outdir, "tunnel-control.in2"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the example GPS control survey (see README.md): 40 points on a jittered 8 x 5 grid about
30.5 N 114.2 E, observed in sessions of four receivers (three independent baselines each) and closing
sessions of three receivers along the north and east edges; vectors carry the noise their covariances
state. Deterministic (fixed seed): running it again gives the same files.

Outputs, next to this script:
  survey.vct          vector text: start,end,DX,DY,DZ,Dxx,Dyy,Dzz,Dxy,Dxz,Dyz,session (m, cm^2)
  known-points.txt    3 geocentric fixed points name,X,Y,Z and 2 plane fixed points name,x,y
  earlier-survey.csv  name,x,y of an earlier survey on the same Gauss projection (central meridian
                      114 deg, y + 500000 m) in which two points (MOVED) sit 20-30 mm elsewhere
"""
import math
import os
import random

A, F = 6378137.0, 1 / 298.257223563  # WGS 84
E2 = F * (2 - F)
CENTRAL_MERIDIAN = math.radians(114.0)
FALSE_EASTING = 500000.0
COLUMNS, ROWS = 8, 5
KNOWN_3D = {(0, 0): "GN01", (7, 0): "GN02", (3, 4): "GN03"}
KNOWN_2D = ["GN01", "GN02"]
# Points the earlier survey has elsewhere: name -> (dx, dy) in metres.
MOVED = {"GP12": (0.018, -0.015), "GP27": (-0.010, 0.025)}


def blh_to_xyz(b, l, h):
    n = A / math.sqrt(1 - E2 * math.sin(b) ** 2)
    return ((n + h) * math.cos(b) * math.cos(l), (n + h) * math.cos(b) * math.sin(l),
            (n * (1 - E2) + h) * math.sin(b))


def gauss(b, l):
    """Gauss-Krueger x (north), y (east + 500 km) on WGS 84, scale 1: series good to 0.1 mm here."""
    ep2 = E2 / (1 - E2)
    n = A / math.sqrt(1 - E2 * math.sin(b) ** 2)
    t, c = math.tan(b), math.cos(b)
    eta2 = ep2 * c * c
    dl = l - CENTRAL_MERIDIAN
    e4, e6, e8 = E2 * E2, E2 ** 3, E2 ** 4
    arc = A * ((1 - E2 / 4 - 3 * e4 / 64 - 5 * e6 / 256 - 175 * e8 / 16384) * b
               - (3 * E2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024 + 105 * e8 / 4096) * math.sin(2 * b)
               + (15 * e4 / 256 + 45 * e6 / 1024 + 525 * e8 / 16384) * math.sin(4 * b)
               - (35 * e6 / 3072 + 175 * e8 / 12288) * math.sin(6 * b)
               + (315 * e8 / 131072) * math.sin(8 * b))
    x = (arc + n * t * c ** 2 * dl ** 2 / 2
         + n * t * c ** 4 * (5 - t * t + 9 * eta2 + 4 * eta2 * eta2) * dl ** 4 / 24
         + n * t * c ** 6 * (61 - 58 * t * t + t ** 4 + 270 * eta2 - 330 * t * t * eta2) * dl ** 6 / 720)
    y = (n * c * dl + n * c ** 3 * (1 - t * t + eta2) * dl ** 3 / 6
         + n * c ** 5 * (5 - 18 * t * t + t ** 4 + 14 * eta2 - 58 * t * t * eta2) * dl ** 5 / 120)
    return x, y + FALSE_EASTING


def enu_axes(b, l):
    """East, north and up unit vectors in X, Y, Z."""
    sb, cb, sl, cl = math.sin(b), math.cos(b), math.sin(l), math.cos(l)
    return [(-sl, cl, 0.0), (-sb * cl, -sb * sl, cb), (cb * cl, cb * sl, sb)]


def main():
    rnd = random.Random(20261213)
    here = os.path.dirname(os.path.abspath(__file__))
    names, points = {}, {}
    number = 0
    for j in range(ROWS):
        for i in range(COLUMNS):
            if (i, j) in KNOWN_3D:
                name = KNOWN_3D[(i, j)]
            else:
                number += 1
                name = "GP%02d" % number
            north = j * 2000.0 + rnd.uniform(-300, 300)
            east = i * 2200.0 + rnd.uniform(-300, 300)
            b = math.radians(30.5) + north / 6345000.0
            l = math.radians(114.08) + east / (6386000.0 * math.cos(b))
            h = rnd.uniform(20, 80)
            names[(i, j)] = name
            points[name] = (b, l, h, blh_to_xyz(b, l, h))

    # Sessions: four receivers on each grid cell (three independent baselines: south edge, west
    # edge, diagonal), then three receivers along the east and the north edge.
    sessions = []
    for j in range(ROWS - 1):
        for i in range(COLUMNS - 1):
            c = names[(i, j)]
            sessions.append([(c, names[(i + 1, j)]), (c, names[(i, j + 1)]), (c, names[(i + 1, j + 1)])])
    for j in range(ROWS - 1):
        i = COLUMNS - 1
        sessions.append([(names[(i, j)], names[(i, j + 1)]), (names[(i - 1, j + 1)], names[(i, j + 1)])])
    for i in range(COLUMNS - 1):
        j = ROWS - 1
        sessions.append([(names[(i, j)], names[(i + 1, j)]), (names[(i + 1, j - 1)], names[(i + 1, j)])])

    lines = ["// example GPS control survey: start,end,DX,DY,DZ(m),Dxx,Dyy,Dzz,Dxy,Dxz,Dyz(cm*cm),session"]
    for k, vectors in enumerate(sessions, 1):
        session = "S%02d" % k
        for start, end in vectors:
            b, l, _, p = points[start]
            q = points[end][3]
            d = [q[m] - p[m] for m in range(3)]
            km = math.sqrt(sum(x * x for x in d)) / 1000
            horizontal = math.sqrt(2.5 ** 2 + (0.5 * km) ** 2)  # mm
            sigmas = (horizontal, horizontal, 2 * horizontal)  # east, north, up
            axes = enu_axes(b, l)
            noise = [rnd.gauss(0, s) / 1000 for s in sigmas]
            observed = [d[m] + sum(noise[a] * axes[a][m] for a in range(3)) for m in range(3)]
            # Covariance in X, Y, Z (cm^2): R^T diag(sigma^2) R.
            cov = [[sum(axes[a][r] * axes[a][s] * (sigmas[a] / 10) ** 2 for a in range(3)) for s in range(3)]
                   for r in range(3)]
            fields = [start, end] + ["%.4f" % x for x in observed]
            fields += ["%.7f" % cov[r][s] for r, s in ((0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2))]
            lines.append(",".join(fields + [session]))
    with open(os.path.join(here, "survey.vct"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")

    with open(os.path.join(here, "known-points.txt"), "w", encoding="utf-8", newline="\n") as f:
        for name in sorted(KNOWN_3D.values()):
            f.write("%s,%.4f,%.4f,%.4f\n" % ((name,) + points[name][3]))
        for name in KNOWN_2D:
            f.write("%s,%.4f,%.4f\n" % ((name,) + gauss(points[name][0], points[name][1])))

    with open(os.path.join(here, "earlier-survey.csv"), "w", encoding="utf-8", newline="\n") as f:
        for name in sorted(points):
            x, y = gauss(points[name][0], points[name][1])
            dx, dy = MOVED.get(name, (0.0, 0.0))
            f.write("%s,%.4f,%.4f\n" % (name, x + dx, y + dy))
    print("%d points, %d sessions, %d vectors" % (len(points), len(sessions), len(lines) - 1))


if __name__ == "__main__":
    main()

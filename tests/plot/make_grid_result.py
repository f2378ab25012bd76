#!/usr/bin/env python3
"""Writes a .RES result file of N x N sites on a regular grid, in DREVOK's line layout:
a smooth field of return levels with a patch of sites where no level was found (1.0).

Usage: make_grid_result.py N OUTPUT.RES
"""
import math
import sys


def main():
    n, path = int(sys.argv[1]), sys.argv[2]
    with open(path, "w", newline="") as out:
        for i in range(n):
            af = 35.0 + i * 0.02
            rows = []
            for j in range(n):
                al = 5.0 + j * 0.03
                b = 5.0 + 1.5 * math.sin(i / n * 6.0) * math.cos(j / n * 4.0) + j / n
                bl, br = b - 0.2 - 0.1 * (i / n), b + 0.2 + 0.1 * (j / n)
                if (i - n * 0.7) ** 2 + (j - n * 0.3) ** 2 < (n * 0.08) ** 2:
                    b = bl = br = 1.0
                rows.append(" " + "".join("  %8.4f" % v for v in (af, al, b, bl, br)) + "\r\n")
            out.write("".join(rows))


if __name__ == "__main__":
    main()

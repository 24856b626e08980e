#!/usr/bin/env python3
"""Writes a CSV of TREATMENTS labels of ROWS rows each (treatment,dose,n,dead): doses 1, 2, 4,
... 32 in turn, 20 subjects each, deaths that rise with the dose and differ between
treatments, so that every fit converges.
Usage: bench/many_treatments.py OUT.csv TREATMENTS [ROWS]   (ROWS: 2 unless given)"""
import sys

out, treatments = sys.argv[1], int(sys.argv[2])
rows = int(sys.argv[3]) if len(sys.argv) > 3 else 2
with open(out, "w", newline="") as f:
    f.write("treatment,dose,n,dead\n")
    lines = []
    for t in range(treatments):
        label = f"T{t:07d}"
        for k in range(rows):
            step = k % 6
            # between 2 and 19 of 20, rising by 3 to 6 a dose
            dead = min(19, 2 + t % 5 + step * (3 + t % 4))
            lines.append(f"{label},{2 ** step},20,{dead}\n")
            if len(lines) >= 1 << 16:
                f.write("".join(lines))
                lines.clear()
    f.write("".join(lines))

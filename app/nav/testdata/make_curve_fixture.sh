#!/usr/bin/env bash
# Regenerates the tide-curve fixture with SciPy's Lagrange polynomial: the
# 29 hourly heights of one day (1/100 cm, hours -2 to 26) and, for each
# hour h, the six-point polynomial through hours h - 2 .. h + 3 sampled at
# h, h + 0.1, ..., h + 0.9 (x in tenths of an hour). The file is committed;
# the tests read it and never run SciPy.
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 - <<'PY'
import math
from scipy.interpolate import lagrange

# A semidiurnal tide of 12.42 h around 120 cm, with a diurnal inequality.
hourly = [round(100 * (120 + 85 * math.cos(2 * math.pi * (h - 4.3) / 12.42)
                       + 18 * math.cos(2 * math.pi * (h - 9.0) / 24.84)))
          for h in range(-2, 27)]
with open("tide_curve_lagrange.txt", "w") as f:
    f.write("# hourly heights (1/100 cm) for hours -2..26, then x (tenths of an hour) and scipy's value (cm)\n")
    f.write(" ".join(str(v) for v in hourly) + "\n")
    for h in range(24):
        xs = [10.0 * (h - 2 + k) for k in range(6)]
        ys = [hourly[h + k] / 100.0 for k in range(6)]
        poly = lagrange(xs, ys)
        for s in range(20, 30):
            x = 10.0 * (h - 2) + s
            f.write("%.1f %.10f\n" % (x, poly(x)))
PY

#!/usr/bin/env python3
"""Expected value texts of FormatUnitValue, made with Python's decimal module.

Each row: value (as written in decimal), decimals, rounding (0 ordinary,
1 floor, 2 ceiling at the decimals), flags (1 unit, 2 grouping), unit.
The value is taken as the decimal number it is written as, so binary noise
(1.1 x 100 = 110.00000000000001) never reaches the result. Rounding 0 is
the ordinary half-even rounding of the correctly rounded binary value, as
"%.*f" does. Prints C++ table rows for project_values_test.cpp.
"""
from decimal import Decimal, ROUND_FLOOR, ROUND_CEILING

ROWS = [
    ("1234.5678", 2, 0, 3, "(m)"),
    ("1234.5678", 2, 1, 3, "(m)"),
    ("1234.5678", 2, 2, 3, "(m)"),
    ("0.001", 2, 2, 0, "(m)"),
    ("0.001", 2, 0, 0, "(m)"),
    ("1234.5", 2, 0, 0, "(m)"),
    ("1.10", 2, 2, 0, "(m)"),
    ("0.29", 2, 1, 0, "(m)"),
    ("-0.29", 2, 1, 1, "(m)"),
    ("-1.234", 1, 2, 1, "(km)"),
    ("9876543.21", 0, 1, 2, "(m)"),
    ("2.5", 3, 0, 1, "%n%s"),
    ("1234567.891", 3, 2, 3, "(m2)"),
]


def text(value, decimals, rounding, flags, unit):
    d = Decimal(value)
    q = Decimal(1).scaleb(-decimals)
    if rounding == 1:
        d = d.quantize(q, rounding=ROUND_FLOOR)
    elif rounding == 2:
        d = d.quantize(q, rounding=ROUND_CEILING)
    else:
        d = Decimal(float(value)).quantize(q)  # the binary value, half-even
    if d == 0:
        d = abs(d)
    s = format(d, ",.%df" % decimals) if flags & 2 else format(d, ".%df" % decimals)
    if flags & 1:
        s += unit
    return s


for v, n, r, f, u in ROWS:
    print('    {%s, %d, %d, %d, u"%s", u"%s"},' % (v, n, r, f, u, text(v, n, r, f, u)))

"""Judges the field calculator's results: each input line is
mode<TAB>our text<TAB>a Python expression for the expected value, modes
"str" (texts equal), "num" (numbers within 1e-12 relative) and "dec"
(decimals equal within the last of 28 digits). Prints one line per input
that disagrees and then "checked N failed M"."""
import datetime
import math
import sys
import urllib.parse
from decimal import Decimal as D, getcontext

import roman

getcontext().prec = 28


def days(y, m, d, h=0, mi=0, s=0):
    """An OLE Automation date: days from 1899-12-30."""
    t = datetime.datetime(y, m, d, h, mi, s) - datetime.datetime(1899, 12, 30)
    return t / datetime.timedelta(days=1)


def wd(y, m, d):
    """Weekday 1 Sunday .. 7 Saturday."""
    return datetime.date(y, m, d).isoweekday() % 7 + 1


def norm(x):
    """Numbers as the calculator compares them."""
    a = abs(x)
    return float('%20.15e' % x) if a > 1e15 or 1e-100 < a < 1e-10 else float('%.16f' % x)


def zen_roman(n):
    """roman.toRoman with full-width letters and one Roman numeral for 1-9."""
    letters = {'M': '\uff2d', 'D': '\uff24', 'C': '\uff23', 'L': '\uff2c', 'X': '\u2169'}
    tens = ''.join(letters[c] for c in roman.toRoman(n - n % 10)) if n >= 10 else ''
    return tens + (chr(0x215f + n % 10) if n % 10 else '')


def url(t):
    """Percent-encoded code page 932 bytes; Windows programs escape "~" too,
    and both bytes of a double-byte character."""
    b = t.encode('cp932')
    out, i = [], 0
    while i < len(b):
        if 0x81 <= b[i] <= 0x9f or 0xe0 <= b[i] <= 0xfc:
            out.append(''.join('%%%02X' % c for c in b[i:i + 2]))
            i += 2
        else:
            out.append(urllib.parse.quote(b[i:i + 1], safe='*-._').replace('~', '%7E'))
            i += 1
    return ''.join(out)


checked = failed = 0
for line in sys.stdin.read().split('\n'):
    if not line:
        continue
    mode, ours, expression = line.split('\t')
    expected = eval(expression)
    checked += 1
    if mode == 'str':
        good = ours == str(expected)
    elif mode == 'num':
        good = ours != '' and math.isclose(float(ours), float(expected), rel_tol=1e-12, abs_tol=1e-12)
    else:
        try:
            good = abs(D(ours) - D(expected)) <= D('1e-27') * max(1, abs(D(expected)))
        except Exception:
            good = False
    if not good:
        failed += 1
        print('%s: ours %r, expected %r' % (expression, ours, str(expected)))
print('checked %d failed %d' % (checked, failed))

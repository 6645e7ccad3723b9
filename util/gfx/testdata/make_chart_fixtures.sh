#!/usr/bin/env bash
# Regenerates the chart references of the graphics tests with ImageMagick:
# each picture is the intended geometry of one chart (pie slices as
# polygons on the ellipse, boxes as their face polygons, cylinders as
# ellipses and the wall between them) drawn by ImageMagick without
# anti-aliasing. The files are committed; the tests read them and never
# run these tools.
set -euo pipefail
cd "$(dirname "$0")/charts"
rm -f ./*.png
python3 - <<'PY'
import math, subprocess

def draw(name, w, h, commands):
    subprocess.run(['convert', '-size', f'{w}x{h}', 'xc:white', '+antialias', '-stroke', 'none']
                   + sum((['-fill', f, '-draw', d] for f, d in commands), []) + [name], check=True)

# Flat pie, ellipse box 9,10 - 89,89 (GDI: right and bottom left out), raw
# values 1, 1, 2 clockwise from 12 o'clock in red, green, blue.
cx, cy, rx, ry = 48.5, 49.0, 39.5, 39.0
def slice_(a0, a1):
    pts = [(cx, cy)]
    steps = 90
    for k in range(steps + 1):
        t = math.radians(a0 + (a1 - a0) * k / steps)
        pts.append((cx + rx * math.sin(t), cy - ry * math.cos(t)))
    return 'polygon ' + ' '.join(f'{x:.3f},{y:.3f}' for x, y in pts)
draw('pie_flat.png', 100, 100, [('red', slice_(0, 90)), ('lime', slice_(90, 180)), ('blue', slice_(180, 360))])

# Upright 3-D boxes, width 24, gap 8, depth 10, values 30, 50, 20 at the
# top-left corner 10,10: baseline 70; shaded faces at 0.6 of the colour.
def poly(pts):
    return 'polygon ' + ' '.join(f'{x},{y}' for x, y in pts)
cmds = []
for i, (v, c, s) in enumerate([(30, '#c83214', '#781e0c'), (50, '#14a050', '#0c6030'), (20, '#2850dc', '#183084')]):
    x, y, W, D = 10 + 32 * i, 70, 24, 10
    yt = y - v
    cmds.append((s, poly([(x, yt), (x + D, yt - D), (x + W + D, yt - D), (x + W, yt)])))
    cmds.append((s, poly([(x + W, y), (x + W, y - v), (x + W + D, y - v - D), (x + W + D, y - D)])))
    cmds.append((c, poly([(x, y), (x, y - v), (x + W, y - v), (x + W, y)])))
draw('bars_box.png', 130, 90, cmds)

# Upright cylinders, width 24, gap 8, depth 10, values 30 and 50: base
# ellipse x..x+24 by 60..70, cap ellipse centred 65 - value.
cmds = []
for i, (v, c, s) in enumerate([(30, '#c83214', '#781e0c'), (50, '#14a050', '#0c6030')]):
    x = 10 + 32 * i
    yc = 65 - v
    cmds.append((s, f'ellipse {x + 11.5},64.5 11.5,4.5 0,360'))
    cmds.append((s, f'rectangle {x},{yc} {x + 23},64'))
    cmds.append((c, f'ellipse {x + 11.5},{yc - 0.5} 11.5,4.5 0,360'))
draw('bars_cylinder.png', 90, 90, cmds)
PY

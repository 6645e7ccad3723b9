#!/bin/sh
# Reference strokes for the symbol-pen tests, drawn by librsvg
# (rsvg-convert of librsvg2-bin), an independent SVG renderer: the V-shaped
# polyline (20,70)-(80,20)-(140,70), 14 pixels wide, in black on white,
# without anti-aliasing, once per cap and join pair the tests draw.
# Run from this folder; it rewrites stroke_*.png.
set -e
for pair in round:round square:miter butt:bevel; do
    cap=${pair%%:*}
    join=${pair##*:}
    cat > /tmp/stroke_$cap.svg <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="160" height="90">
  <rect width="160" height="90" fill="white"/>
  <polyline points="20.5,70.5 80.5,20.5 140.5,70.5" fill="none" stroke="black" stroke-width="14"
            stroke-linecap="$cap" stroke-linejoin="$join" stroke-miterlimit="4" shape-rendering="crispEdges"/>
</svg>
SVG
    rsvg-convert -o stroke_${cap}_${join}.png /tmp/stroke_$cap.svg
    rm /tmp/stroke_$cap.svg
done

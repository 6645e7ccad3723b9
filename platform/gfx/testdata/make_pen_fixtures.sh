#!/bin/sh
# Reference pixels for the wide-pen tests, drawn by librsvg (rsvg-convert of
# librsvg2-bin), an independent SVG renderer, without anti-aliasing. A
# device point (x, y) is the centre of its pixel, (x + 0.5, y + 0.5) here.
#   pen_inside_frame.png: CreatePen(PS_INSIDEFRAME, 9, blue) over a red
#     solid brush, Rectangle(10, 10, 90, 70): the 9-pixel stroke of
#     14.5,14.5 - 85.5,65.5 with round joins, filled red.
#   pen_sharp_miter.png: a black pen 6 wide, flat caps, miter joins under
#     the limit of 10, Polyline (10,80) (110,73) (10,66).
# Run from this folder; it rewrites both files.
set -e
cat > /tmp/pen_inside_frame.svg <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="100" height="80">
  <rect width="100" height="80" fill="white"/>
  <rect x="14.5" y="14.5" width="71" height="51" fill="red" stroke="blue" stroke-width="9"
        stroke-linejoin="round" shape-rendering="crispEdges"/>
</svg>
SVG
cat > /tmp/pen_sharp_miter.svg <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="150">
  <rect width="200" height="150" fill="white"/>
  <polyline points="10.5,80.5 110.5,73.5 10.5,66.5" fill="none" stroke="black" stroke-width="6"
            stroke-linecap="butt" stroke-linejoin="miter" stroke-miterlimit="10" shape-rendering="crispEdges"/>
</svg>
SVG
for f in pen_inside_frame pen_sharp_miter; do
    rsvg-convert -o $f.png /tmp/$f.svg
    rm /tmp/$f.svg
done

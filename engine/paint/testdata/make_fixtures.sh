#!/bin/sh
# Figures of the image placement tests, from tools independent of ours:
# the least-squares affine map of four image corners onto four device
# corners (numpy.linalg.lstsq, checked against GDAL's GCPsToGeoTransform),
# and Web Mercator y of latitudes (PROJ's cs2cs). Debian 12: python3-numpy,
# python3-gdal, proj-bin. Run from anywhere; prints what the tests hold.
set -e
/usr/bin/python3 - <<'PY'
import numpy as np
from osgeo import gdal
W, H = 40, 20
pixels = [(0, H), (0, 0), (W, 0), (W, H)]
device = [(10, 90), (12, 20), (95, 25), (100, 80)]
A = np.array([[x, y, 1] for x, y in pixels], float)
fx = np.linalg.lstsq(A, np.array([d[0] for d in device], float), rcond=None)[0]
fy = np.linalg.lstsq(A, np.array([d[1] for d in device], float), rcond=None)[0]
print("lstsq a b c =", " ".join("%.12g" % v for v in fx))
print("lstsq d e f =", " ".join("%.12g" % v for v in fy))
gcps = [gdal.GCP(d[0], d[1], 0, p[0], p[1]) for p, d in zip(pixels, device)]
gt = gdal.GCPsToGeoTransform(gcps)
print("gdal c a b f d e =", " ".join("%.12g" % v for v in gt))
PY
# Web Mercator x, y (metres) of latitude, longitude pairs the row resampling test uses.
printf '30 139\n35 139\n40 139\n' | cs2cs -f %.6f EPSG:4326 EPSG:3857
# Plane rectangular zone IX (JGD2000, EPSG:2451: northing, easting) to
# JGD2000 latitude, longitude: the corners of the frame that the view
# rectangle test takes into a degree layer's frame.
printf -- '-36000 -5000\n-34000 -5000\n-34000 5000\n-36000 5000\n' | cs2cs -f %.9f EPSG:2451 EPSG:4612

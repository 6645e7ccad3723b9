#!/usr/bin/env bash
# Installs every Debian 12 package needed to build, test and run kiv2.
# Idempotent: packages already present are left alone, and apt is not touched
# at all when nothing is missing.
set -euo pipefail

PACKAGES=(
  # toolchain; mold links the test binaries several times faster than ld
  build-essential cmake ninja-build ccache pkg-config mold
  # the house format, checked in CI (version pinned: 14 is Debian 12's)
  clang-format-14
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-positioning-dev
  qt6-speech-dev qt6-declarative-dev
  # alarms spoken: Qt's speech-dispatcher plug-in, the service, and espeak-ng,
  # whose voices include Japanese (the alarms' spoken texts are kana)
  qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng espeak-ng-data
  # Garmin receivers on USB; Qt Positioning's geoclue source at run time
  libusb-1.0-0-dev libqt6positioning6-plugins
  # Qt's own texts in Japanese (standard buttons and dialogs: qtbase_ja)
  qt6-translations-l10n
  # formats and transport
  zlib1g-dev libminizip-dev libtiff-dev libjpeg-dev libjsoncpp-dev
  # whole-buffer inflation of the tiled elevation meshes' tiles
  libdeflate-dev
  libcurl4-openssl-dev libxml2-dev
  # passwords of the settings in the desktop's keyring (the Secret Service)
  libsecret-1-dev
  # GeoJSON: a JSON reader that keeps the members' document order
  nlohmann-json3-dev
  # the field calculator's loose text comparison (a Japanese collator)
  libicu-dev
  # raster images: PNG blocks of older image files; netpbm judges turns and crops
  libpng-dev netpbm
  # GIF files read and written by extension; Qt's readers of the other
  # raster types (WebP, TIFF, TGA...) for files no reader of ours takes
  libgif-dev qt6-image-formats-plugins
  # geospatial PDF pages opened as rasters: Ghostscript renders them
  ghostscript
  # HD Photo pixel blocks of engine images; JxrDecApp reads ours in the tests
  libjxr-dev libjxr-tools
  # tests and benchmarks; the virtual display the tests run beside the
  # open program on (make test under CI)
  libgtest-dev libgmock-dev libbenchmark-dev xvfb
  # GDAL's C API beside the GeoTIFF reads in bench/
  libgdal-dev
  # Boost.Geometry R-trees beside the quadtrees in bench/
  libboost-dev
  # GEOS beside the layer's area selection and noding in bench/
  libgeos-dev
  # CGAL's point location beside the network's height lookup in bench/, and
  # with Qhull's Delaunay beside the network's build
  libcgal-dev
  libqhull-dev
  # OpenSSL's RC4 (legacy provider) and SHA-1 beside the enciphered project read in bench/
  libssl-dev
  # SQLite's in-memory join beside the calculator's lookups in bench/
  libsqlite3-dev
  # independent reference tools the tests check against
  proj-bin libxml2-utils libtiff-tools unzip openssl crudini libgeographiclib-dev
  # JPEG tiles of the tile-pyramid fixtures (cjpeg)
  libjpeg-turbo-progs
  # unit conversion factors checked by GNU units
  units
  # metafiles written by libuemf, an independent EMF and EMF+ writer
  libuemf-dev
  # GeoTIFF keys read back by GDAL and libgeotiff; the drawing layers' KML
  # and GeoJSON read back by GDAL's vector drivers
  gdal-bin geotiff-bin
  # the drawing layers' GeoJSON held valid by jq
  jq
  # geodesy: regenerating its reference tables, and PROJ beside it in bench/
  geographiclib-tools libproj-dev
  # NMEA and AIS: gpsd's decoder and libais regenerate the sentence fixtures;
  # gpsdecode stands beside the AIS decoder in bench/
  gpsd-clients python3-ais
  # polygon label points and overlay hit tests checked by GEOS
  python3-shapely
  # network heights checked by SciPy's linear interpolation on the same
  # triangles, and the overlay's B-spline by scipy's BSpline
  python3-scipy
  # the sample data set's tide tables: a harmonic prediction (numpy) and the
  # sun and moon times from PyEphem, which the tests also check them against
  python3-numpy python3-ephem
  # the field calculator's Roman numerals judged by python3's roman module
  python3-roman
  # enciphered project fixtures: ARC4 of python3-cryptography
  python3-cryptography
  # painted pictures compared with plain-QPainter references
  imagemagick
  # monitors' EDID blocks read back by edid-decode
  edid-decode
  # metafile pictures judged by emf2svg drawn through librsvg
  emf2svg librsvg2-bin
  # printed pages judged by poppler (page count, size, pixels) and qpdf;
  # EXIF tags and PDF metadata packets read back by exiftool
  poppler-utils qpdf libimage-exiftool-perl
  # alarm beeps: the desktop's event sounds; pseudo-terminal pairs for serial checks
  libcanberra-dev sound-theme-freedesktop socat
  # the Debian package (dpkg-shlibdeps computes its dependencies, from the
  # binaries CPack finds with file) and the desktop's look-ups of the
  # installed entry and type (xdg-mime, gio)
  dpkg-dev file xdg-utils libglib2.0-bin
  # trying the program by hand on a virtual display (scripts/ui-walk.sh,
  # screenshot.sh): the display, its pictures and windows, the keys and
  # clicks, and a small window manager to try it under as well
  xvfb x11-apps x11-utils xdotool openbox
  # Japanese text on screen and in tests
  fonts-ipafont-gothic
  # metric stand-ins for the Windows faces the chart data names
  fonts-ipafont-mincho fonts-liberation
  # the faces libwmf (wmf2gd, a judge) draws metafile texts with: without
  # them it draws nothing at all
  fonts-urw-base35
)

# The packages of the tests' and benchmarks' judges (program and package a
# line; # starts a comment).
while read -r _ package; do
  [[ " ${PACKAGES[*]} " == *" $package "* ]] || PACKAGES+=("$package")
done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$(dirname "$0")/judges.list")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

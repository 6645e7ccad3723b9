# The Debian package of the program (make package, which runs cpack in
# build/release): kiv2_<version>_<arch>.deb, the install tree under /usr,
# its library dependencies computed by dpkg-shlibdeps. The desktop's caches
# (menu entries, MIME types, icons) are refreshed by dpkg's own triggers, so
# the package needs no scripts of its own and leaves nothing behind when
# removed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kiv2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The maintainers, as the project's history names them.
set(CPACK_PACKAGE_CONTACT "Seed 5443521c maintainers <maintainers@users.noreply.c-seed-5443521c.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chart viewer and navigation aid for small craft in Japanese waters")
# Lines of at most 80 columns, as Debian's policy asks.
set(CPACK_PACKAGE_DESCRIPTION
    "Reference charts with lights and seabed relief, routes and user marks,\n"
    "tide tables and tidal streams, GPS and AIS, alarms and printing, for\n"
    "yachts, pleasure boats and other small craft in Japanese coastal waters.\n"
    "A sample chart of Tokyo Bay and Sagami Bay (not for navigation) is\n"
    "included; the menus and the help are in Japanese.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program uses at run time without linking it: Japanese fonts and
# texts, the image and position plug-ins, the voice of spoken alarms.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-ipafont-gothic, fonts-ipafont-mincho, qt6-translations-l10n, qt6-image-formats-plugins, libqt6positioning6-plugins, qt6-speech-speechd-plugin, speech-dispatcher-espeak-ng, sound-theme-freedesktop")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

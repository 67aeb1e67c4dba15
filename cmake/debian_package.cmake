# `cpack -G DEB` in the build folder packs what `cmake --install` installs (the
# program, the library, its headers and its CMake package) under /usr into
# strandel_<version>_<architecture>.deb, for `apt install ./strandel_….deb`.
set(CPACK_PACKAGE_NAME strandel)
set(CPACK_PACKAGE_CONTACT "strandel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "redraws a picture out of strokes")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
From a canvas in the target's average colour, strandel tries many random
one-pixel Bezier curves in random colours each iteration and keeps the best
one when it brings the canvas closer to the target, writing a BMP and an SVG.
Holds the console program and the search engine as a static library with
its headers and CMake package.]])
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps names the libraries the program was linked against, with
# their versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

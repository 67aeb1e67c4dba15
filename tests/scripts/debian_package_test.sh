#!/usr/bin/env bash
# Builds the Debian package of a build folder with cpack, checks its name, its
# dependencies and its files, unpacks it into a scratch root and runs the program
# in it on the example: it must print and write what the build's own program does.
#   debian_package_test.sh BUILD_FOLDER PROGRAM VERSION EXAMPLE
set -euo pipefail
build=$1
program=$2
version=$3
example=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
package=$scratch/package/strandel_${version}_$(dpkg --print-architecture).deb
[ -f "$package" ] || { echo "no $package:"; ls "$scratch/package"; exit 1; }

depends=$(dpkg-deb -f "$package" Depends)
for library in libpng16-16 libjpeg62-turbo libhwy1 libstdc++6; do
  grep -q "$library" <<<"$depends" || { echo "Depends lacks $library: $depends"; exit 1; }
done

# Every file, the build type's part of the CMake package's name left out.
expected="./usr/bin/strandel
./usr/include/strandel/pixels.h
./usr/include/strandel/strandel.h
./usr/lib/cmake/strandel/strandelConfig.cmake
./usr/lib/cmake/strandel/strandelConfigVersion.cmake
./usr/lib/cmake/strandel/strandelTargets-BUILD_TYPE.cmake
./usr/lib/cmake/strandel/strandelTargets.cmake
./usr/lib/libstrandel_search.a"
files=$(dpkg-deb -c "$package" | awk '!/^d/ { print $6 }' |
  sed 's/strandelTargets-[a-z]*\.cmake$/strandelTargets-BUILD_TYPE.cmake/' | sort)
[ "$files" = "$expected" ] || { diff <(echo "$expected") <(echo "$files"); exit 1; }

dpkg -x "$package" "$scratch/root"
mkdir "$scratch/packaged" "$scratch/built"
(cd "$scratch/packaged" && "$scratch/root/usr/bin/strandel" "$example" 300 --seed 7 >stdout 2>stderr)
(cd "$scratch/built" && "$program" "$example" 300 --seed 7 >stdout 2>stderr)
for file in stdout out.bmp out.svg; do
  cmp "$scratch/packaged/$file" "$scratch/built/$file"
done
echo "1 passed, 0 failed: $(basename "$package")"

#!/usr/bin/env bash
# Builds the Windows libraries Tovarin links against from Debian source packages, into
# $WIN_PREFIX. Each library is built once; a stamp file marks it done, so later runs reuse it.
# Usage: build-deps.sh [step...]   (no step: all of them, in order)
set -euo pipefail
source "$(dirname "$0")/common.sh"

SRC=$WIN_CACHE/src
BLD=$WIN_CACHE/build
APT_DIR=$WIN_CACHE/apt
HOST_QT_CMAKE_DIR=$(dirname "$(dirname "$(find /usr/lib -path '*/cmake/Qt6/Qt6Config.cmake' -print -quit)")")
mkdir -p "$SRC" "$BLD" "$WIN_PREFIX"

# A deb-src entry for the machine's own mirror and suite, in apt settings of our own: the
# machine's apt configuration stays untouched.
apt_src() {
  local mirror suite
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mirror=$(grep -hm1 -E '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' || true)
  [[ -n $mirror ]] || mirror=$(grep -hm1 -E '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' || true)
  [[ -n $mirror ]] || mirror=http://deb.debian.org/debian
  mkdir -p "$APT_DIR/lists/partial"
  local list="deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main"
  if [[ ! -f $APT_DIR/sources.list ]] || [[ $(cat "$APT_DIR/sources.list") != "$list" ]] ||
    ! compgen -G "$APT_DIR/lists/*Sources" >/dev/null; then
    echo "$list" >"$APT_DIR/sources.list"
    apt-get "${APT_OPTS[@]}" update -qq
  fi
}
APT_OPTS=(-o "Dir::Etc::SourceList=$APT_DIR/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$APT_DIR/lists" -o APT::Sandbox::User=root)

# Unpacks Debian source package $1 into $SRC/$1 (with Debian's patches when the mirror has them,
# else the upstream tarball alone).
fetch() {
  local pkg=$1 dl=$SRC/dl
  [[ -d $SRC/$pkg ]] && return 0
  apt_src
  mkdir -p "$dl"
  (cd "$dl" && apt-get "${APT_OPTS[@]}" source --download-only "$pkg" >/dev/null 2>&1) || true
  local dsc
  dsc=$(ls "$dl"/"$pkg"_*.dsc 2>/dev/null | sort -V | tail -1)
  [[ -n $dsc ]] || { echo "could not fetch the source of $pkg" >&2; exit 1; }
  if ! dpkg-source --no-check -x "$dsc" "$SRC/$pkg" >/dev/null 2>&1; then
    local orig
    orig=$(ls "$dl"/"$pkg"_*.orig.tar.* | head -1)
    log "$pkg: Debian's patch set is missing on the mirror; using the upstream tarball"
    rm -rf "$SRC/$pkg" && mkdir -p "$SRC/$pkg"
    tar -xf "$orig" -C "$SRC/$pkg" --strip-components=1
  fi
}

cmake_win() { # source folder, build folder, extra options
  local src=$1 bld=$2
  shift 2
  cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$WIN_PREFIX" \
    -DTOVARIN_WIN_PREFIX="$WIN_PREFIX" "$@" >"$bld.log" 2>&1
  [[ -z ${CMAKE_WIN_AFTER_CONFIGURE:-} ]] || "$CMAKE_WIN_AFTER_CONFIGURE"
  cmake --build "$bld" -j"$WIN_JOBS" >>"$bld.log" 2>&1
  cmake --install "$bld" >>"$bld.log" 2>&1
}

step_zlib() { # Debian ships zlib for mingw; it goes into the prefix with its DLL.
  mkdir -p "$WIN_PREFIX"/{bin,lib/pkgconfig,include}
  cp /usr/$WIN_TRIPLE/include/zlib.h /usr/$WIN_TRIPLE/include/zconf.h "$WIN_PREFIX/include/"
  cp /usr/$WIN_TRIPLE/lib/libz.dll.a "$WIN_PREFIX/lib/"
  cp /usr/$WIN_TRIPLE/lib/zlib1.dll "$WIN_PREFIX/bin/"
  sed "s|^prefix=.*|prefix=$WIN_PREFIX|" /usr/$WIN_TRIPLE/lib/pkgconfig/zlib.pc >"$WIN_PREFIX/lib/pkgconfig/zlib.pc"
}

step_headers() { # header-only libraries: the host's copies, with their CMake package files
  local inc=$WIN_PREFIX/include
  mkdir -p "$inc" "$WIN_PREFIX/share/eigen3/cmake" "$WIN_PREFIX/share/cmake/nlohmann_json"
  ln -sfn /usr/include/eigen3 "$inc/eigen3"
  ln -sfn /usr/include/boost "$inc/boost"
  ln -sfn /usr/include/nlohmann "$inc/nlohmann"
  cp /usr/share/eigen3/cmake/Eigen3*.cmake "$WIN_PREFIX/share/eigen3/cmake/"
  cp /usr/share/cmake/nlohmann_json/*.cmake "$WIN_PREFIX/share/cmake/nlohmann_json/"
}

# Our fixes to a library's source, scripts/windows/patches/<library>-*.patch, applied once
# each (a patch already in the source is left alone).
patch_source() { # library, source folder
  local p
  for p in "$TOVARIN_ROOT"/scripts/windows/patches/"$1"-*.patch; do
    [[ -f $p ]] || continue
    patch -d "$2" -p1 -R -s -f --dry-run <"$p" >/dev/null 2>&1 && continue
    patch -d "$2" -p1 -N -s <"$p" || { echo "$p does not apply to $2" >&2; return 1; }
  done
}
# What a step's result depends on beyond its name: its patches. A change rebuilds the step
# in its existing build folder.
step_inputs() {
  local patches=("$TOVARIN_ROOT"/scripts/windows/patches/"$1"-*.patch)
  [[ -f ${patches[0]} ]] || return 0
  cat "${patches[@]}" | sha256sum | cut -c1-16
}

step_qtbase() {
  fetch qt6-base
  # GDI gives no outline metrics for a bitmap-only font (such as a colour emoji font that
  # Wine takes from the host); 6.4.2 then reads an unfilled buffer and crashes while text
  # falls back to that font.
  patch_source qtbase "$SRC/qt6-base"
  # OpenGL stays "desktop": without it the Windows platform plugin of 6.4.2 does not build.
  # The tablet header is missing from Debian's source.
  cmake_win "$SRC/qt6-base" "$BLD/qtbase" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_QT_CMAKE_DIR" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_WITH_PCH=OFF \
    -DINPUT_opengl=desktop -DFEATURE_tabletevent=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_xml=OFF -DFEATURE_zstd=OFF -DFEATURE_system_zlib=OFF
}

# The TIFF plugin for figure files. Qt's own zlib is inside Qt6Core and not exported, so the
# plugin's libtiff links Debian's zlib DLL.
step_qtimageformats() {
  fetch qt6-imageformats
  cmake -S "$SRC/qt6-imageformats" -B "$BLD/qtimageformats" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$WIN_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_QT_CMAKE_DIR" -DTOVARIN_WIN_PREFIX="$WIN_PREFIX" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_tiff=ON -DFEATURE_system_tiff=OFF \
    -DFEATURE_webp=OFF -DFEATURE_jasper=OFF -DFEATURE_mng=OFF -DFEATURE_wbmp=OFF -DFEATURE_tga=OFF \
    -DFEATURE_icns=OFF -DFEATURE_macjp2=OFF \
    -DCMAKE_CXX_STANDARD_LIBRARIES="-L$WIN_PREFIX/lib -lz" >"$BLD/qtimageformats.log" 2>&1
  cmake --build "$BLD/qtimageformats" -j"$WIN_JOBS" >>"$BLD/qtimageformats.log" 2>&1
  cmake --install "$BLD/qtimageformats" >>"$BLD/qtimageformats.log" 2>&1
}

# Qt SVG for figures saved as SVG (its XML reader and writer are Qt base's own). A mirror
# without its source leaves it out (status 3): the build goes on, and a later run tries again.
step_qtsvg() {
  (fetch qt6-svg) >/dev/null 2>&1 || true
  if [[ ! -f $SRC/qt6-svg/CMakeLists.txt ]]; then
    rm -rf "$SRC/qt6-svg"
    return 3
  fi
  cmake -S "$SRC/qt6-svg" -B "$BLD/qtsvg" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$WIN_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_QT_CMAKE_DIR" -DTOVARIN_WIN_PREFIX="$WIN_PREFIX" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >"$BLD/qtsvg.log" 2>&1
  cmake --build "$BLD/qtsvg" -j"$WIN_JOBS" >>"$BLD/qtsvg.log" 2>&1
  cmake --install "$BLD/qtsvg" >>"$BLD/qtsvg.log" 2>&1
}

step_qcustomplot() {
  fetch qcustomplot
  # The upstream tarball carries the two source files only; this small project builds them.
  local proj=$BLD/qcustomplot-src
  mkdir -p "$proj"
  cp "$SRC/qcustomplot/qcustomplot.cpp" "$SRC/qcustomplot/qcustomplot.h" "$proj/"
  cp "$TOVARIN_ROOT/scripts/windows/qcustomplot.cmake" "$proj/CMakeLists.txt"
  cmake_win "$proj" "$BLD/qcustomplot" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_QT_CMAKE_DIR" \
    -DCMAKE_PREFIX_PATH="$WIN_PREFIX"
}

step_libzip() {
  fetch libzip
  cmake_win "$SRC/libzip" "$BLD/libzip" -DBUILD_SHARED_LIBS=ON -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF
}

step_expat() {
  fetch expat
  local src=$SRC/expat
  [[ -f $src/CMakeLists.txt ]] || src=$src/expat
  CMAKE_WIN_AFTER_CONFIGURE=expat_dtd_value cmake_win "$src" "$BLD/expat" -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=ON
}
# Debian's security fixes test "XML_DTD == 1", as its autotools build defines it; the CMake
# build defines the name without a value.
expat_dtd_value() {
  sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$BLD/expat/expat_config.h"
}

step_libxlsxwriter() {
  fetch libxlsxwriter
  cmake_win "$SRC/libxlsxwriter" "$BLD/libxlsxwriter" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF \
    -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF -DZLIB_ROOT="$WIN_PREFIX"
}

step_googletest() {
  fetch googletest
  cmake_win "$SRC/googletest" "$BLD/googletest" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON \
    -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON
}

ALL_STEPS=(zlib headers qtbase qtimageformats qtsvg qcustomplot libzip expat libxlsxwriter googletest)
steps=("$@")
((${#steps[@]})) || steps=("${ALL_STEPS[@]}")
for s in "${steps[@]}"; do
  stamp=$WIN_PREFIX/.done-$s
  inputs=$(step_inputs "$s")
  # the stamp: seconds taken, then the step's inputs (an empty line for none)
  [[ -f $stamp ]] && [[ $(sed -n 2p "$stamp") == "$inputs" ]] && continue
  log "building $s for Windows (log: $BLD/$s.log)"
  start=$SECONDS
  status=0
  "step_$s" || status=$?
  if ((status == 3)); then
    log "$s: its source is not on the mirror; left out"
    continue
  fi
  if ((status != 0)); then
    echo "building $s failed; the last lines of its log:" >&2
    tail -n 30 "$BLD/$s.log" >&2 2>/dev/null || true
    exit 1
  fi
  printf '%s\n%s\n' "$((SECONDS - start))" "$inputs" >"$stamp"
  log "$s done in $((SECONDS - start)) s"
done

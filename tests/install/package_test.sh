#!/usr/bin/env bash
# The Debian package as a user gets it: packed from the build folder as it stands (no rebuild),
# unpacked into a temporary root, its contents and declared dependencies checked, its launcher
# entry and metadata validated, and the unpacked game started headless until it reaches the menu.
#
#   package_test.sh BUILD_DIR SOURCE_DIR APP_ID
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
app_id=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/molvaren-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
    sed 's/^/  /' "$work/check.log"
  fi
}

# Packing writes only into the temporary folder.
if ! (cd "$build" && cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "0 passed, 1 failed"
  exit 1
fi
shopt -s nullglob
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "cpack made ${#debs[@]} packages, not one"
  echo "0 passed, 1 failed"
  exit 1
fi
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr

# --- contents
check "the binary is usr/bin/molvaren" test -x "$usr/bin/molvaren"
module=$usr/lib/molvaren/molvaren-window.so
check "the window module is usr/lib/molvaren/molvaren-window.so" test -f "$module"
web_module=$usr/lib/molvaren/molvaren-web.so
check "the web module is usr/lib/molvaren/molvaren-web.so" test -f "$web_module"
zip_module=$usr/lib/molvaren/molvaren-zip.so
check "the package module is usr/lib/molvaren/molvaren-zip.so" test -f "$zip_module"
sndfile_module=$usr/lib/molvaren/molvaren-sndfile.so
check "the sound file module is usr/lib/molvaren/molvaren-sndfile.so" test -f "$sndfile_module"
check "usr/share/molvaren holds the built assets, file for file" diff -r "$build/assets" "$usr/share/molvaren"
check "the shell scenes are there" test -f "$usr/share/molvaren/scenes/menu-btn.json"
icons_ok() {
  for size in 16 22 24 32 48 64 128 256 512; do
    local png=$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    file -b "$png" | grep -q "^PNG image data, $size x $size," || { echo "$png: $(file -b "$png")"; return 1; }
  done
  grep -q "<svg" "$usr/share/icons/hicolor/scalable/apps/$app_id.svg"
}
check "icons at every size and as SVG" icons_ok
check "README in the documentation folder" cmp "$source/README.md" "$usr/share/doc/molvaren/README.md"
check "docs/ in the documentation folder" diff -r "$source/docs" "$usr/share/doc/molvaren/docs"

# --- launcher entry and metadata
desktop=$usr/share/applications/$app_id.desktop
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
check "desktop-file-validate accepts the launcher entry" desktop-file-validate "$desktop"
check "appstreamcli accepts the metainfo" appstreamcli validate --no-net "$metainfo"
launches_packaged_binary() {
  local exec icon
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  test -x "$usr/bin/$exec" || { echo "Exec=$exec is not in usr/bin"; return 1; }
  test -f "$usr/share/icons/hicolor/48x48/apps/$icon.png" || { echo "Icon=$icon is not installed"; return 1; }
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"
}
check "the entry starts the packaged binary with the packaged icon" launches_packaged_binary
check "the entry has Persian names" grep -q '^Name\[fa\]=' "$desktop"
check "the entry is in Education and Game" grep -Eq '^Categories=(.*;)?Education;(.*;)?Game;' "$desktop"

# --- declared dependencies
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
declares() {  # declares PACKAGE: a name in Depends, with or without a version
  local name _
  while read -r name _; do
    [ "$name" = "$1" ] && return 0
  done < <(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//')
  echo "Depends lacks $1"
  return 1
}
check "Depends names fonts-noto-core" declares fonts-noto-core
check "Depends names fonts-dejavu-core" declares fonts-dejavu-core
# Every shared library the packaged binary or its window module needs comes from a package that
# Depends names.
libraries_declared() {  # libraries_declared ELF_FILE
  local soname path owner bad=0
  for soname in $(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v s="$soname" '$1 == s && /x86-64|x86_64|64bit/ {print $NF; exit}')
    [ -n "$path" ] || path=$(ldconfig -p | awk -v s="$soname" '$1 == s {print $NF; exit}')
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null \
      || dpkg -S "/usr$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null)
    owner=${owner%%:*}
    if [ -z "$owner" ]; then
      echo "$soname ($path) belongs to no package"
      bad=1
    elif ! declares "$owner"; then
      echo "$soname comes from $owner"
      bad=1
    fi
  done
  return $bad
}
check "Depends covers every library the binary links" libraries_declared "$usr/bin/molvaren"
check "Depends covers every library the window module links" libraries_declared "$module"
check "Depends covers every library the web module links" libraries_declared "$web_module"
check "Depends covers every library the package module links" libraries_declared "$zip_module"
check "Depends covers every library the sound file module links" libraries_declared "$sndfile_module"
# libzip and libsndfile (with the libraries behind them) come with their modules, not with the
# binary: a lesson played from the installed assets loads neither.
libraries_only_in_modules() {
  local needed
  needed=$(readelf -d "$usr/bin/molvaren" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  if grep -E '^lib(zip|crypto|bz2|z|sndfile|FLAC|vorbis|opus|ogg|mpg123|mp3lame)\.' <<<"$needed"; then return 1; fi
  readelf -d "$zip_module" | grep -q 'NEEDED.*\[libzip' && readelf -d "$sndfile_module" | grep -q 'NEEDED.*\[libsndfile'
}
check "libzip and libsndfile are linked by their modules only" libraries_only_in_modules
# libcurl comes with the web module, not with the binary: runs without a request never load it.
curl_only_in_web_module() {
  if readelf -d "$usr/bin/molvaren" | grep 'NEEDED.*\[libcurl'; then return 1; fi
  readelf -d "$web_module" | grep -q 'NEEDED.*\[libcurl'
}
check "libcurl is linked by the web module only" curl_only_in_web_module
# The window's libraries come with the module, not with the binary: headless runs never load them.
window_libraries_only_in_module() {
  local needed
  needed=$(readelf -d "$usr/bin/molvaren" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  if grep -E '^lib(SDL2|notify)' <<<"$needed"; then return 1; fi
  readelf -d "$module" | grep -q 'NEEDED.*\[libSDL2-2'
}
check "SDL and libnotify are linked by the module only" window_libraries_only_in_module

# --- the unpacked game, started as a user would: no --assets, from a folder without assets
mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && "$usr/bin/molvaren" --headless --for 20 --data-dir "$work/data") >"$work/run.log" 2>&1
status=$?
reaches_menu() {
  cat "$work/run.log"
  [ "$status" -eq 0 ] && grep -qx "scene: menu-btn" "$work/run.log"
}
check "the unpacked game starts and reaches the menu" reaches_menu
# Asked for a window where there is no display, the unpacked game gets as far as the window
# module: it loads from usr/lib/molvaren and says that no window opens.
loads_window_module() {
  local out
  out=$(cd "$work/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/molvaren" --data-dir "$work/data" 2>&1)
  echo "$out"
  grep -q "cannot open a window" <<<"$out"
}
check "the unpacked game finds its window module" loads_window_module
# A lesson package downloaded from the packaged assets goes through the web module, which the
# unpacked game loads from usr/lib/molvaren.
downloads_through_web_module() {
  local out
  out=$(cd "$work/elsewhere" && LD_DEBUG=files "$usr/bin/molvaren" scenario --data-dir "$work/data" \
    "$source/tests/scenarios/content/lesson_packages.scn" 2>&1)
  grep -q "1 passed, 0 failed" <<<"$out" || { echo "$out"; return 1; }
  grep -q "file=[^ ]*/lib/molvaren/molvaren-web.so .*generating link map" <<<"$out" || { echo "$out"; return 1; }
  grep -q "file=[^ ]*/lib/molvaren/molvaren-zip.so .*generating link map" <<<"$out" || { echo "$out"; return 1; }
}
check "the unpacked game downloads through its web module and opens the package with its package module" downloads_through_web_module

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Installs a Nimbrel build tree into a fresh temporary prefix with
# `cmake --install` and checks what lands there.  Every problem found is
# reported (FAIL: ...); the exit status is 1 if there was any.
#
#   check-install.sh --cmake CMAKE --build-dir DIR --version X.Y.Z --with-ui 0|1
#                    --bindir bin --datadir share --mandir share/man
#                    --app-id ID --source-dir DIR [--config CONFIG] [--desktop-file-validate PATH]
#                    [--appstreamcli PATH]
set -u

cmake='' build_dir='' config='' version='' with_ui='' bindir='' datadir='' mandir='' validate=''
app_id='' appstreamcli='' source_dir=''
while (($#)); do
  if (($# < 2)); then
    echo "check-install.sh: '$1' needs a value" >&2
    exit 2
  fi
  case $1 in
    --cmake) cmake=$2 ;;
    --build-dir) build_dir=$2 ;;
    --config) config=$2 ;;
    --version) version=$2 ;;
    --with-ui) with_ui=$2 ;;
    --bindir) bindir=$2 ;;
    --datadir) datadir=$2 ;;
    --mandir) mandir=$2 ;;
    --desktop-file-validate) validate=$2 ;;
    --app-id) app_id=$2 ;;
    --source-dir) source_dir=$2 ;;
    --appstreamcli) appstreamcli=$2 ;;
    *) echo "check-install.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift 2
done
# CMake names a program it did not find "...-NOTFOUND".
[[ $validate == *-NOTFOUND ]] && validate=''
[[ $appstreamcli == *-NOTFOUND ]] && appstreamcli=''
for required in cmake build_dir source_dir version with_ui bindir datadir mandir app_id; do
  if [[ -z ${!required} ]]; then
    echo "check-install.sh: --${required//_/-} is required" >&2
    exit 2
  fi
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
skip() { echo "SKIP: $*"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-install.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
root=$work/prefix

# --- the installation itself -------------------------------------------------
install_args=(--install "$build_dir" --prefix "$root")
[[ -n $config ]] && install_args+=(--config "$config")
if ! env -u DESTDIR "$cmake" "${install_args[@]}" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install failed (has the build run?)"
  exit 1
fi
echo "installed into a temporary prefix"

# --- exactly the expected files ---------------------------------------------
expected=(
  "$bindir/nimbrel-dedupe"
  "$mandir/man1/nimbrel-dedupe.1"
)
icon_sizes=(16 24 32 48 64 128 256)
if [[ $with_ui == 1 ]]; then
  expected+=(
    "$bindir/nimbrel"
    "$datadir/applications/$app_id.desktop"
    "$datadir/metainfo/$app_id.metainfo.xml"
    "$datadir/icons/hicolor/scalable/apps/$app_id.svg"
    "$mandir/man1/nimbrel.1"
  )
  for size in "${icon_sizes[@]}"; do
    expected+=("$datadir/icons/hicolor/${size}x${size}/apps/$app_id.png")
  done
fi
printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$work/expected"
(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/actual"
while IFS= read -r path; do
  fail "installed but not expected: $path"
done < <(LC_ALL=C comm -13 "$work/expected" "$work/actual")
while IFS= read -r path; do
  fail "expected but not installed: $path"
done < <(LC_ALL=C comm -23 "$work/expected" "$work/actual")

# --- the programs ------------------------------------------------------------
programs=(nimbrel-dedupe)
[[ $with_ui == 1 ]] && programs+=(nimbrel)
for program in "${programs[@]}"; do
  file=$root/$bindir/$program
  if [[ ! -f $file || ! -x $file ]]; then
    fail "$bindir/$program is not an executable file"
  elif command -v readelf >/dev/null; then
    # The build tree's library search path must not survive installation.
    if readelf -d "$file" | grep -E 'R(UN)?PATH' | grep -qF "$(cd "$build_dir" && pwd -P)"; then
      fail "$bindir/$program keeps a run path into the build tree"
    fi
  fi
done
if [[ -x $root/$bindir/nimbrel-dedupe ]]; then
  got=$("$root/$bindir/nimbrel-dedupe" --version 2>&1)
  if [[ $got != "nimbrel-dedupe $version"$'\n'"Copyright (C) "* ]]; then
    fail "installed nimbrel-dedupe --version printed '$got', expected 'nimbrel-dedupe $version' and a copyright line"
  fi
fi

# --- desktop entry and icons -------------------------------------------------
# Prints the value of KEY in the [Desktop Entry] group of FILE.
desktop_key() {
  awk -v key="$2" '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && index($0, key "=") == 1 {
      print substr($0, length(key) + 2); exit
    }' "$1"
}

# Prints "WIDTH HEIGHT" from the IHDR chunk of a PNG file; fails if FILE
# does not start like a PNG.
png_size() {
  local -a b
  read -r -a b < <(od -An -v -tu1 -N24 "$1" | tr -s ' \n' '  ')
  ((${#b[@]} == 24)) || return 1
  [[ "${b[*]:0:8}" == "137 80 78 71 13 10 26 10" ]] || return 1
  [[ "${b[*]:12:4}" == "73 72 68 82" ]] || return 1  # "IHDR"
  echo "$(((b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19])) $(((b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23]))"
}

if [[ $with_ui == 1 ]]; then
  entry=$root/$datadir/applications/$app_id.desktop
  if [[ -f $entry ]]; then
    if [[ -z $validate ]]; then
      fail "desktop-file-validate not found (Debian package desktop-file-utils)"
    else
      out=$("$validate" "$entry" 2>&1)
      status=$?
      if ((status != 0)) || [[ -n $out ]]; then
        fail "desktop-file-validate (exit $status) on the installed entry: ${out:-no output}"
      fi
    fi
    exec_line=$(desktop_key "$entry" Exec)
    exec_name=${exec_line%% *}
    if [[ -z $exec_name || $exec_name == */* || ! -x $root/$bindir/$exec_name ]]; then
      fail "desktop entry Exec='$exec_line' does not name a program installed in $bindir"
    fi
    # A file manager passes the files to open through the field code.
    if [[ " $exec_line " != *" %F "* ]]; then
      fail "desktop entry Exec='$exec_line' does not take files (%F)"
    fi
    mime_types=$(desktop_key "$entry" MimeType)
    for type in text/plain text/csv; do
      if [[ ";$mime_types" != *";$type;"* ]]; then
        fail "desktop entry MimeType='$mime_types' does not offer to open $type"
      fi
    done
    icon=$(desktop_key "$entry" Icon)
    if [[ $icon != "$app_id" ]]; then
      fail "desktop entry Icon='$icon' is not the application ID '$app_id'"
    fi
  fi
  for size in "${icon_sizes[@]}"; do
    png=$root/$datadir/icons/hicolor/${size}x${size}/apps/$app_id.png
    if [[ ! -f $png ]]; then
      continue  # reported above
    elif ! got=$(png_size "$png"); then
      fail "${png#"$root/"} is not a PNG file"
    elif [[ $got != "$size $size" ]]; then
      fail "${png#"$root/"} is ${got/ /x} pixels, expected ${size}x${size}"
    fi
  done
  svg=$root/$datadir/icons/hicolor/scalable/apps/$app_id.svg
  if [[ -f $svg ]] && ! grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$svg"; then
    fail "${svg#"$root/"} is not an SVG drawing"
  fi

  metainfo=$root/$datadir/metainfo/$app_id.metainfo.xml
  if [[ -f $metainfo ]]; then
    if [[ -z $appstreamcli ]]; then
      fail "appstreamcli not found (Debian package appstream)"
    else
      # Offline: the screenshots' addresses are not fetched. Every issue,
      # pedantic ones included, fails the check.
      out=$("$appstreamcli" validate --pedantic --no-net --no-color "$metainfo" 2>&1)
      status=$?
      if ((status != 0)) || grep -qE '^[EWIP]: ' <<<"$out"; then
        fail "appstreamcli validate --pedantic (exit $status) on the installed metainfo: $out"
      fi
    fi
    # The same ID everywhere; the binaries it promises are installed.
    grep -qF "<id>$app_id</id>" "$metainfo" || fail "metainfo <id> is not '$app_id'"
    grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
      fail "metainfo does not launch $app_id.desktop"
    for program in nimbrel nimbrel-dedupe; do
      grep -qF "<binary>$program</binary>" "$metainfo" || fail "metainfo does not provide the binary $program"
    done
    while IFS= read -r shot; do
      [[ -f $shot ]] || fail "metainfo screenshot $shot is not in docs/screenshots"
    done < <(sed -nE 's|.*<image[^>]*>https?://[^<]*/screenshots/([^<]+)</image>.*|'"$source_dir"'/docs/screenshots/\1|p' "$metainfo")
  fi
fi

# --- man pages ---------------------------------------------------------------
pages=(nimbrel-dedupe)
[[ $with_ui == 1 ]] && pages+=(nimbrel)
if command -v man >/dev/null; then
  renderer='man'
elif command -v groff >/dev/null; then
  renderer='groff'
else
  renderer=
  skip "man page rendering: neither man nor groff is installed"
fi
for page in "${pages[@]}"; do
  file=$root/$mandir/man1/$page.1
  [[ -f $file ]] || continue  # reported above
  case $renderer in
    man) LC_ALL=C.UTF-8 MANWIDTH=80 MAN_DISABLE_SECCOMP=1 \
           man --warnings -l "$file" >"$work/page.txt" 2>"$work/page.err" ;;
    groff) groff -man -Tutf8 -P-cbou -ww "$file" >"$work/page.txt" 2>"$work/page.err" ;;
    *) continue ;;
  esac
  status=$?
  if ((status != 0)) || [[ -s $work/page.err ]]; then
    fail "$page.1 does not render cleanly with $renderer (exit $status): $(cat "$work/page.err")"
  elif ! grep -q "^NAME" "$work/page.txt" || ! grep -qF "$page" "$work/page.txt"; then
    fail "$page.1 rendered without a NAME section naming $page"
  fi
done

if ((failures)); then
  echo "$failures problem(s) in the installed tree"
  exit 1
fi
echo "installed tree OK: ${#expected[@]} files"

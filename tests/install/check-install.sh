#!/usr/bin/env bash
# Makes the Debian package of a Nimbrel build tree with `cpack -G DEB` in a
# scratch folder, unpacks it there and checks what it holds: its control
# data, exactly the expected files, the programs (hardened, running, reading
# mail through the mail module installed beside them), the desktop files, the copyright file, the bash completion and the man pages.
# The build tree's install_manifest.txt, the list of the user's own install,
# is left as it was; the package is made in the scratch folder.  Every problem found is reported (FAIL: ...); the exit status is
# 1 if there was any.
#
#   check-install.sh --cpack CPACK --build-dir DIR --version X.Y.Z --with-ui 0|1
#                    --bindir bin --datadir share --mandir share/man
#                    --completion-dir DIR --mail-module lib/nimbrel/nimbrel-mail.so
#                    --app-id ID --source-dir DIR [--config CONFIG]
#                    [--hardening pie,stack-protector,fortify,relro,now]
#                    [--desktop-file-validate PATH] [--appstreamcli PATH]
set -u

cpack='' build_dir='' config='' version='' with_ui='' bindir='' datadir='' mandir='' validate=''
app_id='' appstreamcli='' source_dir='' completion_dir='' hardening='' mail_module=''
while (($#)); do
  if (($# < 2)); then
    echo "check-install.sh: '$1' needs a value" >&2
    exit 2
  fi
  case $1 in
    --cpack) cpack=$2 ;;
    --completion-dir) completion_dir=$2 ;;
    --mail-module) mail_module=$2 ;;
    --hardening) hardening=$2 ;;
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
for required in cpack build_dir source_dir version with_ui bindir datadir mandir completion_dir mail_module app_id; do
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
# The package installs under /usr.
root=$work/unpacked/usr

# --- the package itself ------------------------------------------------------
for tool in dpkg-deb dpkg-shlibdeps readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool not found (Debian packages dpkg-dev, binutils)"
    exit 1
  fi
done
# The list of the user's own install, which uninstalling reads: making the
# package must leave it as it was (or absent).
manifest=$build_dir/install_manifest.txt
manifest_before=$(ls -l --time-style=full-iso "$manifest" 2>&1; cat "$manifest" 2>&1)

cpack_args=(-G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package")
[[ -n $config ]] && cpack_args+=(-C "$config")
if ! env -u DESTDIR "$cpack" "${cpack_args[@]}" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB failed (has the build run?)"
  exit 1
fi
debs=("$work"/package/*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
  echo "FAIL: cpack made no single .deb: $(ls "$work/package")"
  exit 1
fi
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[[ ${deb##*/} == "nimbrel_${version}_$arch.deb" ]] || fail "package file ${deb##*/}, expected nimbrel_${version}_$arch.deb"
manifest_after=$(ls -l --time-style=full-iso "$manifest" 2>&1; cat "$manifest" 2>&1)
[[ $manifest_after == "$manifest_before" ]] || fail "making the package changed $manifest"

if ! dpkg-deb -x "$deb" "$work/unpacked" || ! dpkg-deb -e "$deb" "$work/control"; then
  echo "FAIL: dpkg-deb cannot unpack ${deb##*/}"
  exit 1
fi
echo "made and unpacked ${deb##*/}"

# --- control data: name, version, dependencies, maintainer scripts ----------
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == nimbrel ]] || fail "Package: '$(field Package)', expected 'nimbrel'"
[[ $(field Version) == "$version" ]] || fail "Version: '$(field Version)', expected '$version'"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: '$(field Architecture)', expected '$arch'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"
# dpkg-shlibdeps names the packages of the libraries the programs link.
depends=$(field Depends)
needed=(libc6 libstdc++6 libgmime-3.0-0)
[[ $with_ui == 1 ]] && needed+=(libqt6core6 libqt6gui6 libqt6widgets6)
named=" "
IFS=',' read -r -a alternatives <<<"$depends"
for dependency in "${alternatives[@]}"; do
  read -r name _ <<<"$dependency"
  named+="$name "
done
for package in "${needed[@]}"; do
  [[ $named == *" $package "* ]] || fail "Depends: '$depends' does not name $package"
done
# No maintainer scripts: the triggers of desktop-file-utils and
# hicolor-icon-theme refresh the desktop's caches when the package comes and
# goes, and a package without a postrm leaves no record behind after removal.
for script in preinst postinst prerm postrm; do
  [[ ! -e $work/control/$script ]] || fail "the package has a maintainer script, $script"
done
# The listing inside the package, for the comparison below.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | LC_ALL=C sort >"$work/listed"

# --- exactly the expected files ---------------------------------------------
expected=(
  "$bindir/nimbrel-dedupe"
  "$mail_module"
  "$mandir/man1/nimbrel-dedupe.1.gz"
  "$completion_dir/nimbrel-dedupe"
  "$datadir/doc/nimbrel/copyright"
  "$datadir/doc/nimbrel/changelog.gz"
)
icon_sizes=(16 24 32 48 64 128 256)
if [[ $with_ui == 1 ]]; then
  expected+=(
    "$bindir/nimbrel"
    "$datadir/applications/$app_id.desktop"
    "$datadir/metainfo/$app_id.metainfo.xml"
    "$datadir/icons/hicolor/scalable/apps/$app_id.svg"
    "$mandir/man1/nimbrel.1.gz"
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
cmp -s "$work/listed" "$work/actual" || fail "dpkg-deb -c lists other files than the package unpacks: $(diff "$work/listed" "$work/actual")"

# --- the programs ------------------------------------------------------------
programs=(nimbrel-dedupe)
[[ $with_ui == 1 ]] && programs+=(nimbrel)
for program in "${programs[@]}"; do
  file=$root/$bindir/$program
  if [[ ! -f $file || ! -x $file ]]; then
    fail "$bindir/$program is not an executable file"
    continue
  fi
  # The build tree's library search path must not survive installation.
  if readelf -d "$file" | grep -E 'R(UN)?PATH' | grep -qF "$(cd "$build_dir" && pwd -P)"; then
    fail "$bindir/$program keeps a run path into the build tree"
  fi
  # The hardening the build gave, read from the ELF file as hardening-check
  # reads it: a position-independent executable, the stack protector,
  # fortified (_chk) library calls, a read-only relocation table bound at
  # start-up.
  header=$(readelf -h "$file") dynamic=$(readelf -d "$file") segments=$(readelf -lW "$file")
  symbols=$(readelf --dyn-syms -W "$file")
  IFS=',' read -r -a measures <<<"$hardening"
  for measure in "${measures[@]}"; do
    case $measure in
      pie) grep -q 'Type: *DYN' <<<"$header" && grep -q 'FLAGS_1.*PIE' <<<"$dynamic" ||
             fail "$bindir/$program is not a position-independent executable" ;;
      stack-protector) grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$bindir/$program has no stack protector" ;;
      fortify) grep -qE ' __[a-z0-9_]+_chk(@| |$)' <<<"$symbols" ||
                 fail "$bindir/$program calls no fortified functions (_FORTIFY_SOURCE)" ;;
      relro) grep -q 'GNU_RELRO' <<<"$segments" || fail "$bindir/$program has no read-only relocations (-z relro)" ;;
      now) grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || fail "$bindir/$program is not bound immediately (-z now)" ;;
      *) fail "unknown hardening measure '$measure'" ;;
    esac
  done
  # devscripts' own tool, where it is installed, must agree on a build that
  # has every measure.
  if [[ $hardening == pie,stack-protector,fortify,relro,now ]] && command -v hardening-check >/dev/null; then
    hardening-check --quiet "$file" >"$work/hardening" 2>&1 ||
      fail "hardening-check $bindir/$program: $(cat "$work/hardening")"
  fi
done
# The mail module: a shared object, so of the measures only those a linker
# gives a library (it may well need no stack protector or fortified call).
module=$root/$mail_module
if [[ -f $module ]]; then
  if readelf -d "$module" | grep -E 'R(UN)?PATH' | grep -qF "$(cd "$build_dir" && pwd -P)"; then
    fail "$mail_module keeps a run path into the build tree"
  fi
  [[ $hardening != *relro* ]] || readelf -lW "$module" | grep -q 'GNU_RELRO' ||
    fail "$mail_module has no read-only relocations (-z relro)"
  [[ $hardening != *now* ]] || readelf -d "$module" | grep -qE 'BIND_NOW|FLAGS_1.* NOW' ||
    fail "$mail_module is not bound immediately (-z now)"
  # GMime is linked by the module alone, so that a run reading no mail
  # loads none of it.
  for program in "${programs[@]}"; do
    if readelf -d "$root/$bindir/$program" 2>/dev/null | grep -q 'NEEDED.*libgmime'; then
      fail "$bindir/$program links GMime itself, not only through $mail_module"
    fi
  done
fi
if [[ -x $root/$bindir/nimbrel-dedupe ]]; then
  got=$("$root/$bindir/nimbrel-dedupe" --version 2>&1)
  if [[ $got != "nimbrel-dedupe $version"$'\n'"Copyright (C) "* ]]; then
    fail "installed nimbrel-dedupe --version printed '$got', expected 'nimbrel-dedupe $version' and a copyright line"
  fi
  got=$(printf 'Anna@Example.org\nbob@example.org\nanna@example.org\n' | "$root/$bindir/nimbrel-dedupe" 2>&1)
  if [[ $got != $'anna@example.org\nbob@example.org\nread 3, unique 2, duplicates 1' ]]; then
    fail "installed nimbrel-dedupe on a pipe printed '$got'"
  fi
fi
if [[ -x $root/$bindir/nimbrel-dedupe ]]; then
  # Mail is read through the module, found beside the installed program;
  # without it, the message names the list and the missing file.
  printf 'From: Anna <Anna@Example.org>\nTo: bob@example.org, "Anna" <anna@example.org>\nDate: Fri, 18 Dec 2026 06:00:00 +0000\n\nHello.\n' \
    >"$work/message.eml"
  got=$("$root/$bindir/nimbrel-dedupe" --addresses "$work/message.eml" 2>&1)
  if [[ $got != $'anna@example.org\nbob@example.org\nread 3, unique 2, duplicates 1' ]]; then
    fail "installed nimbrel-dedupe on a message printed '$got'"
  fi
  if [[ -f $module ]]; then
    mv "$module" "$module.away"
    got=$("$root/$bindir/nimbrel-dedupe" --addresses "$work/message.eml" 2>&1)
    status=$?
    mv "$module.away" "$module"
    if ((status == 0)) || [[ $got != *"$work/message.eml: cannot read its mail: "*"$mail_module"* ]]; then
      fail "installed nimbrel-dedupe without its mail module (exit $status) printed '$got'"
    fi
  fi
fi
if [[ $with_ui == 1 && -x $root/$bindir/nimbrel ]]; then
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/$bindir/nimbrel" --version 2>&1)
  [[ $got == "nimbrel $version"$'\n'"Copyright (C) "* ]] ||
    fail "installed nimbrel --version printed '$got', expected 'nimbrel $version' and a copyright line"
fi

# --- copyright file, changelog and bash completion ----------------------------
changelog=$root/$datadir/doc/nimbrel/changelog.gz
if [[ -f $changelog ]]; then
  # What a package of this version says of itself; gzip -n leaves no time in
  # the header, so that every build gives the same bytes.
  got=$(gzip -dc "$changelog" | head -n 1)
  [[ $got == "nimbrel ($version) "* ]] || fail "changelog.gz starts '$got', expected 'nimbrel ($version) ...'"
  [[ $(od -An -tu1 -j4 -N4 "$changelog" | tr -s ' ') == " 0 0 0 0" ]] || fail "changelog.gz keeps a time stamp"
fi
copyright=$root/$datadir/doc/nimbrel/copyright
if [[ -f $copyright ]]; then
  [[ $(head -n 1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "copyright does not start with the machine-readable format line"
  for key in Upstream-Name Files Copyright License; do
    grep -q "^$key: [^ ]" "$copyright" || fail "copyright has no '$key:' field"
  done
fi
completion=$root/$completion_dir/nimbrel-dedupe
framework=/usr/share/bash-completion/bash_completion
if [[ ! -f $completion ]]; then
  :  # reported above
elif [[ ! -f $framework ]]; then
  fail "bash-completion not found (Debian package bash-completion)"
else
  # Completes "nimbrel-dedupe WORDS..." as bash-completion would, in a folder
  # holding one list; prints the candidates one a line.
  mkdir -p "$work/completing" && : >"$work/completing/list.txt"
  complete_line() {
    (cd "$work/completing" && PATH="$root/$bindir:$PATH" bash --norc --noprofile -c '
      source "$1" && source "$2" || exit 1
      shift 2
      compopt() { :; }  # the builtin works only inside a real completion
      COMP_WORDS=(nimbrel-dedupe "$@")
      COMP_CWORD=$(($# ))
      COMP_LINE="${COMP_WORDS[*]}"
      COMP_POINT=${#COMP_LINE}
      _nimbrel_dedupe nimbrel-dedupe "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
      printf "%s\n" "${COMPREPLY[@]}"' bash "$framework" "$completion" "$@")
  }
  check_completion() {
    local want=$1
    shift
    local got
    got=$(complete_line "$@" | LC_ALL=C sort | paste -sd ' ')
    [[ $got == "$want" ]] || fail "completing 'nimbrel-dedupe $*' gave '$got', expected '$want'"
  }
  check_completion '--duplicates=' --dup
  check_completion '--quiet' --qu
  check_completion 'list.txt' l
  check_completion 'list.txt' -o ''
  check_completion 'list.txt' --set-aside=''
  check_completion '' --column ''
  check_completion '' -- --q
  all=$(complete_line -)
  for option in --unique= --duplicates= --addresses --column= --set-aside= --quiet --help --version -o -q -h; do
    grep -qxF -- "$option" <<<"$all" || fail "completing 'nimbrel-dedupe -' does not offer $option"
  done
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
    # The desktop matches the window to its entry by the window's X class,
    # which is the program's name.
    wm_class=$(desktop_key "$entry" StartupWMClass)
    [[ $wm_class == "$exec_name" ]] || fail "desktop entry StartupWMClass='$wm_class' is not the program's name '$exec_name'"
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
  file=$root/$mandir/man1/$page.1.gz
  [[ -f $file ]] || continue  # reported above
  case $renderer in
    man) LC_ALL=C.UTF-8 MANWIDTH=80 MAN_DISABLE_SECCOMP=1 \
           man --warnings -l "$file" >"$work/page.txt" 2>"$work/page.err" ;;
    groff) gzip -dc "$file" | groff -man -Tutf8 -P-cbou -ww >"$work/page.txt" 2>"$work/page.err" ;;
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

#!/usr/bin/env bash
# The desktop entry's manners, in scratch XDG folders:
#  - every type Nimbrel is said to read (the AppStream metainfo's media
#    types, and plain lists and CSV) is one the readers take: a file of that
#    type, as the desktop sees it, gives addresses to
#    `nimbrel-dedupe --addresses`;
#  - installing the entry, beside the programs that open those types or ahead
#    of them in the user's own folder, leaves the default opener of every one
#    of those types as it was, asked of GLib (as file managers ask) and of
#    xdg-mime (as xdg-open asks);
#  - the entry is among the applications GLib lists for choosing by hand
#    (Open With, Other Application), and a file opened with it reaches the
#    wizard as a list.
# Every problem found is reported (FAIL: ...); the exit status is 1 if there
# was any.
#
#   check-desktop.sh --entry FILE --metainfo FILE --dedupe PATH --samples DIR
set -u

entry='' metainfo='' dedupe='' samples=''
while (($#)); do
  case $1 in
    --entry) entry=$2 ;;
    --metainfo) metainfo=$2 ;;
    --dedupe) dedupe=$2 ;;
    --samples) samples=$2 ;;
    *) echo "check-desktop.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift 2
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
for tool in gio xdg-mime update-desktop-database; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool not found (scripts/install-deps --tests installs it)"
    exit 1
  fi
done
# Debian's own Python, which has the GLib bindings (a python3 earlier on PATH
# may not).
python=/usr/bin/python3
if ! "$python" -c 'import gi; gi.require_version("Gio", "2.0"); from gi.repository import Gio' 2>/dev/null; then
  echo "FAIL: Python's GLib bindings not found (scripts/install-deps --tests installs python3-gi)"
  exit 1
fi
mime_db=/usr/share/mime
if [[ ! -f $mime_db/subclasses ]]; then
  echo "FAIL: no shared MIME database in $mime_db (scripts/install-deps --tests installs shared-mime-info)"
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-desktop.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

# A file of each type the readers take, as the desktop's MIME database sees it.
declare -A sample_of=(
  [text/plain]=example-list.txt
  [text/csv]=contacts.csv
  [text/vcard]=contacts.vcf
  [text/x-vcard]=contacts.vcf
  [text/x-ldif]=address-book.ldif
  [message/rfc822]=message.eml
  [application/mbox]=saved.mbox
  # No spreadsheet is among the samples: the readers' own fixtures serve.
  [application/vnd.openxmlformats-officedocument.spreadsheetml.sheet]=../tests/core/fixtures/sheets/libreoffice.xlsx
  [application/vnd.oasis.opendocument.spreadsheet]=../tests/core/fixtures/sheets/libreoffice.ods
)
read_types=(text/plain text/csv)
while IFS= read -r type; do
  read_types+=("$type")
done < <(sed -n 's|.*<mediatype>\(.*\)</mediatype>.*|\1|p' "$metainfo")
((${#read_types[@]} > 2)) || fail "the metainfo names no media type"
for type in "${read_types[@]}"; do
  sample=${sample_of[$type]-}
  if [[ -z $sample ]]; then
    fail "Nimbrel is said to read $type, but no sample of it is known to be read"
    continue
  fi
  seen=$(gio info -a standard::content-type "$samples/$sample" | sed -n 's/.*standard::content-type: //p')
  # text/x-vcard is another name of text/vcard.
  [[ $seen == "$type" || ($type == text/x-vcard && $seen == text/vcard) ]] ||
    fail "$sample is $seen to the desktop, not $type"
  totals=$("$dedupe" --addresses "$samples/$sample" 2>&1 >/dev/null)
  [[ $totals =~ unique\ ([1-9][0-9]*) ]] || fail "nimbrel-dedupe --addresses reads no address from $sample: $totals"
done

# Scratch folders: the user's own, a system one that also holds the MIME
# database, and configuration that records no default, so that every
# default below is the desktop's own choice among the programs that claim a
# type. The programs named by the entries must exist for GLib.
home=$work/home system=$work/system
mkdir -p "$home/applications" "$system/applications" "$work/config" "$work/config-dirs" "$work/bin"
ln -s "$mime_db" "$system/mime"
export XDG_DATA_HOME=$home XDG_DATA_DIRS=$system XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config-dirs
export PATH=$work/bin:$PATH
unset XDG_CURRENT_DESKTOP XDG_MENU_PREFIX
# The programs that open these types on a typical desktop, all named to sort
# after Nimbrel's entry, the order in which a claim of the same type would
# take their place: an editor, which by the MIME types' parents also opens
# CSV, LDIF and mbox files; a mail client, which also opens vCards; an
# archive manager, which opens a spreadsheet (a zip) where no spreadsheet
# program is installed.
declare -A owner_types=(
  [vim]='text/plain;'
  [thunderbird]='message/rfc822;text/vcard;text/x-vcard;'
  [xarchiver]='application/zip;'
)
for owner in "${!owner_types[@]}"; do
  printf '#!/bin/sh\n' >"$work/bin/$owner"
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%F\nMimeType=%s\n' \
    "$owner" "$owner" "${owner_types[$owner]}" >"$system/applications/$owner.desktop"
done
# The wizard stand-in records the arguments it is started with.
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\n' "$work/launched" >"$work/bin/nimbrel"
chmod +x "$work"/bin/*
update-desktop-database "$system/applications"

# One line per type, in the order of read_types; asked all at once, as
# xdg-mime takes a while to answer.
defaults() {
  local i
  for i in "${!read_types[@]}"; do
    local type=${read_types[$i]}
    echo "$type gio=$(gio mime "$type" | sed -n 's/^Default application for “[^”]*”: //p') xdg-mime=$(xdg-mime query default "$type")" >"$work/default.$i" &
  done
  wait
  for i in "${!read_types[@]}"; do
    cat "$work/default.$i"
  done
}
before=$(defaults)
# The scratch desktop is what it should be: each type has its opener.
expected_before=(
  'text/plain gio=vim.desktop xdg-mime=vim.desktop'
  'text/csv gio=vim.desktop '
  'message/rfc822 gio=thunderbird.desktop xdg-mime=thunderbird.desktop'
  'application/vnd.oasis.opendocument.spreadsheet gio=xarchiver.desktop '
)
for line in "${expected_before[@]}"; do
  [[ $'\n'$before == *$'\n'"$line"* ]] || fail "before installing, expected '$line' among the defaults: $before"
done

for place in "$system" "$home"; do
  where=${place##*/}
  cp "$entry" "$place/applications/org.nimbrel.nimbrel.desktop"
  update-desktop-database "$place/applications"
  after=$(defaults)
  [[ $after == "$before" ]] || fail "installed in the $where folder, the defaults changed:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
  # What an Open With dialog lists as other applications: every one GLib
  # knows that is to be shown.
  listed=$("$python" -c '
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
print("\n".join(a.get_id() for a in Gio.AppInfo.get_all() if a.should_show()))')
  grep -qx org.nimbrel.nimbrel.desktop <<<"$listed" ||
    fail "installed in the $where folder, Nimbrel is not among the applications to choose from: $listed"
  # Opening a list with it, as a file manager does.
  list="$work/a list, ü.csv"
  cp "$samples/contacts.csv" "$list"
  rm -f "$work/launched"
  gio launch "$place/applications/org.nimbrel.nimbrel.desktop" "$list"
  for _ in $(seq 50); do
    [[ -s $work/launched ]] && break
    sleep 0.1
  done
  [[ $(cat "$work/launched" 2>/dev/null) == "--"$'\n'"$list" ]] ||
    fail "installed in the $where folder, opening '$list' with the entry started nimbrel with: $(cat "$work/launched" 2>/dev/null || echo nothing)"
  rm "$place/applications/org.nimbrel.nimbrel.desktop"
  update-desktop-database "$place/applications"
done

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "desktop entry: every default opener of ${read_types[*]} stays as it was; Nimbrel is listed to choose and opens the file it is given"

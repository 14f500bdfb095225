#!/usr/bin/env bash
# The desktop entry's manners, in scratch XDG folders:
#  - every type it claims is one the readers take: a file of that type (as
#    the desktop sees it) gives addresses to `nimbrel-dedupe --addresses`;
#  - installing it, beside a text editor or ahead of it in the user's own
#    folder, leaves the editor the default opener of text/plain and text/csv
#    (asked of GLib, as file managers ask, and of xdg-mime, as xdg-open does),
#    while Nimbrel is offered for each type it claims.
# Every problem found is reported (FAIL: ...); the exit status is 1 if there
# was any.
#
#   check-desktop.sh --entry FILE --dedupe PATH --samples DIR
set -u

entry='' dedupe='' samples=''
while (($#)); do
  case $1 in
    --entry) entry=$2 ;;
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

work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-desktop.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

# A file of each type the readers take, as the desktop's MIME database sees it.
declare -A sample_of=(
  [text/vcard]=contacts.vcf
  [text/x-vcard]=contacts.vcf
  [text/x-ldif]=address-book.ldif
  [message/rfc822]=message.eml
  [application/mbox]=saved.mbox
  # No spreadsheet is among the samples: the readers' own fixtures serve.
  [application/vnd.openxmlformats-officedocument.spreadsheetml.sheet]=../tests/core/fixtures/sheets/libreoffice.xlsx
  [application/vnd.oasis.opendocument.spreadsheet]=../tests/core/fixtures/sheets/libreoffice.ods
)
mime_types=$(sed -n 's/^MimeType=//p' "$entry")
[[ -n $mime_types ]] || fail "the desktop entry claims no type"
IFS=';' read -r -a claimed <<<"$mime_types"
for type in "${claimed[@]}"; do
  [[ -n $type ]] || continue
  sample=${sample_of[$type]-}
  if [[ -z $sample ]]; then
    fail "the desktop entry claims $type, but no sample of it is known to be read"
    continue
  fi
  seen=$(gio info -a standard::content-type "$samples/$sample" | sed -n 's/.*standard::content-type: //p')
  # text/x-vcard is another name of text/vcard.
  [[ $seen == "$type" || ($type == text/x-vcard && $seen == text/vcard) ]] ||
    fail "$sample is $seen to the desktop, not $type"
  totals=$("$dedupe" --addresses "$samples/$sample" 2>&1 >/dev/null)
  [[ $totals =~ unique\ ([1-9][0-9]*) ]] || fail "nimbrel-dedupe --addresses reads no address from $sample: $totals"
done

# Scratch folders: the user's own, a system one, and configuration that sets
# no default. The programs named by the entries must exist for GLib.
home=$work/home system=$work/system
mkdir -p "$home/applications" "$system/applications" "$work/config" "$work/config-dirs" "$work/bin"
export XDG_DATA_HOME=$home XDG_DATA_DIRS=$system XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config-dirs
export PATH=$work/bin:$PATH
unset XDG_CURRENT_DESKTOP XDG_MENU_PREFIX
for program in nimbrel zeditor; do
  printf '#!/bin/sh\n' >"$work/bin/$program"
  chmod +x "$work/bin/$program"
done
# An editor whose name sorts after Nimbrel's, the case in which a claim on
# text/plain would take its place.
cat >"$system/applications/zeditor.desktop" <<'EOF'
[Desktop Entry]
Type=Application
Name=Z Editor
Exec=zeditor %F
MimeType=text/plain;
EOF
update-desktop-database "$system/applications"

defaults() {
  local type
  for type in text/plain text/csv; do
    echo "$type gio=$(gio mime "$type" | sed -n 's/^Default application for “[^”]*”: //p') xdg-mime=$(xdg-mime query default "$type")"
  done
}
before=$(defaults)
[[ $before == *"text/plain gio=zeditor.desktop xdg-mime=zeditor.desktop"* ]] ||
  fail "the scratch editor is not the default before installing: $before"

for place in "$system" "$home"; do
  where=${place##*/}
  cp "$entry" "$place/applications/org.nimbrel.nimbrel.desktop"
  update-desktop-database "$place/applications"
  after=$(defaults)
  [[ $after == "$before" ]] || fail "installed in the $where folder, the defaults changed from '$before' to '$after'"
  for type in "${claimed[@]}"; do
    [[ -n $type ]] || continue
    gio mime "$type" | grep -qx $'\torg.nimbrel.nimbrel.desktop' ||
      fail "installed in the $where folder, Nimbrel is not offered for $type"
  done
  rm "$place/applications/org.nimbrel.nimbrel.desktop"
  update-desktop-database "$place/applications"
done

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "desktop entry: claims ${mime_types%;}; leaves the defaults of text/plain and text/csv alone"

#!/bin/sh
# Checks the tables of the built Kelvane.dll with objdump -p:
#   - it is a DLL of the object format FORMAT (pei-i386 for 32-bit Windows,
#     pei-x86-64 for 64-bit);
#   - its export names are exactly those of the expected exports;
#   - it imports nothing but what the expected imports allow: each entry
#     listed by ordinal (#N) must be imported, and by that ordinal; each
#     entry listed by name may be, by that plain name; "DLL *" allows
#     anything from that DLL.
# Usage: check-tables.sh OBJDUMP DLL FORMAT EXPECTED_EXPORTS EXPECTED_IMPORTS
set -u
objdump=$1 dll=$2 format=$3 expected_exports=$4 expected_imports=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

"$objdump" -f "$dll" | grep -qx ".*file format $format" ||
  fail "$dll is not a Windows image of the format $format"
"$objdump" -p "$dll" >"$work/dump" || { echo "FAIL: objdump $dll"; exit 1; }

# Export names: the lines of the [Ordinal/Name Pointer] table.
awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
     on && NF == 0 { on = 0 }
     on { print $NF }' "$work/dump" | LC_ALL=C sort >"$work/exports"
LC_ALL=C sort "$expected_exports" >"$work/expected_exports"
if ! cmp -s "$work/exports" "$work/expected_exports"; then
  fail "export names differ (< missing, > extra):"
  diff "$work/expected_exports" "$work/exports" | grep '^[<>]'
fi

# Imports as "DLL entry": "#N" for an import by ordinal, else the name.
awk '/^\tDLL Name: / { dll = $3; next }
     /^\tvma: / && dll != "" { on = 1; next }
     on && NF == 0 { on = 0; dll = ""; next }
     on { if ($3 == "<none>") print dll, "#" $2; else print dll, $3 }' \
  "$work/dump" | LC_ALL=C sort -u >"$work/imports"
grep -v '^#' "$expected_imports" | grep . | LC_ALL=C sort -u >"$work/allowed"
[ -s "$work/imports" ] || fail "no import table found in $dll"

while read -r from entry; do
  if grep -qx "$from \*" "$work/allowed"; then continue; fi
  grep -qx "$from $entry" "$work/allowed" ||
    fail "unexpected import: $from $entry"
done <"$work/imports"
grep ' #[0-9]*$' "$work/allowed" | while read -r line; do
  grep -qx "$line" "$work/imports" || echo "FAIL: missing import: $line"
done | grep . && status=1

[ "$status" -eq 0 ] && echo "RESULT: PASS" || echo "RESULT: FAIL"
exit "$status"

#!/usr/bin/env bash
# Lists the C++ files (*.cpp, *.h) that clang-format 14 would change under
# .clang-format, and fails when there is one.
#   scripts/check-format.sh          check, changing nothing
#   scripts/check-format.sh --fix    reformat those files in place
# It checks the files git knows and the new ones it does not ignore, so a
# file not yet added is checked too. Only version 14 is used: another
# version lays some lines out differently.
set -uo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac

format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
  echo "check-format: clang-format-14 is missing; install it with:" >&2
  echo "check-format:   scripts/install-deps.sh test" >&2
  exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard \
                         -- '*.cpp' '*.h' | LC_ALL=C sort -u)
else
  mapfile -t files < <(find src tests benchmarks examples \
                         \( -name '*.cpp' -o -name '*.h' \) -print 2>/dev/null |
                       LC_ALL=C sort)
fi

unformatted=()
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  if ! "$format" --style=file "$file" | cmp -s - "$file"; then
    unformatted+=("$file")
  fi
done

if [ ${#unformatted[@]} -eq 0 ]; then
  echo "check-format: all ${#files[@]} files are formatted"
  exit 0
fi
if [ "$fix" -eq 1 ]; then
  "$format" --style=file -i "${unformatted[@]}" || exit 1
  printf 'check-format: reformatted %s\n' "${unformatted[@]}"
  exit 0
fi
printf 'check-format: not formatted: %s\n' "${unformatted[@]}"
echo "check-format: ${#unformatted[@]} of ${#files[@]} files need" \
     "clang-format-14; scripts/check-format.sh --fix reformats them"
exit 1

#!/usr/bin/env bash
# GIMP's routes through a picture, for the interop tests: every job in one GIMP start,
# since starting GIMP is what takes the time.
# Usage: gimp.sh ROUTE IN OUT LINES [ROUTE IN OUT LINES]...
# LINES is a space-separated list of x0,y0,x1,y1,value (may be empty). The routes are
# the route-* procedures of gimp.scm.
set -euo pipefail
if [ $# -eq 0 ] || [ $(($# % 4)) -ne 0 ]; then
    sed -n '2,6s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
# A profile of its own, so that no user's settings and no other GIMP take part.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
mkdir "$profile/gradients" "$profile/palettes"

scheme_string() { printf '"%s"' "$(printf '%s' "$1" | sed 's/[\\"]/\\&/g')"; }
scheme_lines() {
    local item out="'("
    for item in $1; do out+="(${item//,/ })"; done
    printf '%s)' "$out"
}

{
    printf '(load %s)\n' "$(scheme_string "$here/gimp.scm")"
    while [ $# -gt 0 ]; do
        printf '(route-%s %s %s %s)\n' "$1" "$(scheme_string "$2")" "$(scheme_string "$3")" \
            "$(scheme_lines "$4")"
        shift 4
    done
    printf '(gimp-quit 0)\n'
} | GIMP2_DIRECTORY="$profile" gimp -i -f -b -

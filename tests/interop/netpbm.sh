#!/usr/bin/env bash
# netpbm's routes through a picture, for the interop tests: pcxtoppm, ppmdraw, ppmtopcx.
# Usage: netpbm.sh ROUTE IN OUT LINES [ROUTE IN OUT LINES]...
# LINES is a space-separated list of x0,y0,x1,y1,value (may be empty).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/colours.sh"
check_jobs $#

# Draws the lines into the PPM picture on standard input.
draw_lines() {
    local item x0 y0 x1 y1 value script=""
    for item in $1; do
        IFS=, read -r x0 y0 x1 y1 value <<<"$item"
        local colour
        colour=$(cga_colour "$value")
        script+="setcolor rgb:${colour:0:2}/${colour:2:2}/${colour:4:2}; line $x0 $y0 $x1 $y1; "
    done
    if [ -n "$script" ]; then ppmdraw -script="$script"; else cat; fi
}

while [ $# -gt 0 ]; do
    route=$1 source=$2 target=$3 lines=$4
    shift 4
    case $route in
    read) pcxtoppm "$source" >"$target" ;;
    # ppmtopcx as it comes.
    default) pcxtoppm "$source" | draw_lines "$lines" | ppmtopcx >"$target" ;;
    # 8 bits per pixel, with a palette of the colours found.
    8bit) pcxtoppm "$source" | draw_lines "$lines" | ppmtopcx -8bit >"$target" ;;
    # 8 bits per pixel, with the standard 16-colour palette first.
    stdpalette) pcxtoppm "$source" | draw_lines "$lines" | ppmtopcx -8bit -stdpalette >"$target" ;;
    *) echo "no route $route" >&2; exit 2 ;;
    esac
done

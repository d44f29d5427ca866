#!/usr/bin/env bash
# GraphicsMagick's routes through a picture, for the interop tests.
# Usage: graphicsmagick.sh ROUTE IN OUT LINES [ROUTE IN OUT LINES]...
# LINES is a space-separated list of x0,y0,x1,y1,value (may be empty).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/colours.sh"
check_jobs $#
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
write_value_map "$work/values.ppm"

while [ $# -gt 0 ]; do
    route=$1 source=$2 target=$3
    mapfile -t draw < <(magick_draw_options "$4")
    shift 4
    case $route in
    # The picture as the tool sees it, in RGB.
    read) gm convert "$source" "ppm:$target" ;;
    # Drawing as it comes.
    draw) gm convert "$source" "${draw[@]}" "pcx:$target" ;;
    # No antialiasing, no dithering, and the four tile colours as the only colours.
    map) gm convert "$source" +antialias "${draw[@]}" +dither -map "$work/values.ppm" "pcx:$target" ;;
    # Drawing with antialiasing asked for: a slanted line gets pixels of mixed colours.
    antialias) gm convert "$source" -antialias "${draw[@]}" "pcx:$target" ;;
    # Reducing the colours to four.
    colors) gm convert "$source" "${draw[@]}" -colors 4 "pcx:$target" ;;
    *) echo "no route $route" >&2; exit 2 ;;
    esac
done

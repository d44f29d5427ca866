#!/usr/bin/env bash
# ImageMagick's routes through a picture, for the interop tests. Debian's convert is
# called by its own name, since a `convert` earlier on the PATH need not be ImageMagick.
# Usage: imagemagick.sh ROUTE IN OUT LINES [ROUTE IN OUT LINES]...
# LINES is a space-separated list of x0,y0,x1,y1,value (may be empty).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/colours.sh"
check_jobs $#
convert=${IMAGEMAGICK_CONVERT:-/usr/bin/convert-im6.q16}
if ! "$convert" -version 2>/dev/null | grep -q '^Version: ImageMagick'; then
    echo "$convert is not ImageMagick" >&2
    exit 3
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
write_value_map "$work/values.ppm"

while [ $# -gt 0 ]; do
    route=$1 source=$2 target=$3
    mapfile -t draw < <(magick_draw_options "$4")
    shift 4
    case $route in
    read) "$convert" "$source" "ppm:$target" ;;
    # A plain copy.
    copy) "$convert" "$source" "pcx:$target" ;;
    # Drawing as it comes.
    draw) "$convert" "$source" "${draw[@]}" "pcx:$target" ;;
    # Drawing, then back to a palette image.
    palette) "$convert" "$source" "${draw[@]}" -type Palette "pcx:$target" ;;
    # As GraphicsMagick's safe route: no antialiasing, no dithering, the four colours.
    remap) "$convert" "$source" +antialias "${draw[@]}" +dither -remap "$work/values.ppm" "pcx:$target" ;;
    *) echo "no route $route" >&2; exit 2 ;;
    esac
done

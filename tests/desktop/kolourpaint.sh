#!/usr/bin/env bash
# KolourPaint as a user drives it, for the desktop tests: the picture opened from the
# command line and the window enlarged to show it whole; each value taken from a pixel
# of the picture with the Color Picker and drawn with the Pen; then File > Save As with
# File type "PCX image" (or "PNG image"), "Automatically select filename extension"
# unchecked, the name typed as the picture's own, "Convert to" as the route says, Save,
# Overwrite and, for 256 colours, Save to "Low Color Depth".
# Routes: 256 (the dialog's own choice), 256-dithered, 24-bit; saved as PNG: png-256,
# png-256-dithered, png-24-bit.
# Usage: kolourpaint.sh SHOTS HOME PICTURE ROUTE PIXELS PICKS (see screen.sh)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen.sh"
driver_arguments "$@"
case ${route#png-} in
256) conversion_keys=() ;;
256-dithered) conversion_keys=(Down) ;;
24-bit) conversion_keys=(End) ;;
*) echo "no route $route" >&2; exit 2 ;;
esac
# In a closed list, "pc" finds "PCX image" both typed as one search and, should the list
# take the keys apart, as "p" (the next P after "PNG image") and "c" (no such item: no
# move). "PNG image" is the first P from the top: Home, then "p".
case $route in
png-*) file_type_keys=(Home p) ;;
*) file_type_keys=(p c) ;;
esac
need_tools kolourpaint

# Places in KolourPaint's window, enlarged to this size.
enlarged_width=1000 enlarged_height=700
canvas_x=334 canvas_y=56     # the picture at 100%, right of the tool box
neutral_x=800 neutral_y=400  # the empty view below right of the picture

# Qt's shared-memory images leave new windows black on this X server.
export QT_X11_NO_MITSHM=1

park_pointer() {
    point_at $((window_x + neutral_x)) $((window_y + neutral_y))
}
# The pixel of the picture in that value, from PICKS.
pick_place() {
    local pick
    for pick in $picks; do
        [ "${pick%%,*}" = "$1" ] && { echo "${pick#*,}"; return 0; }
    done
    fail "no pixel to pick value $1 from"
}
pick_value() {
    local x y
    IFS=, read -r x y <<<"$(pick_place "$1")"
    keys "$main" c
    click $((left + x)) $((top + y))
    keys "$main" p
}
# answer NAME KEY: waits for the question window and answers it with the key. (Qt paints
# KolourPaint's questions black on this X server, but they take their keys.)
answer() {
    wait_for_window "$1"
    keys "$window" "$2"
    wait_until "\"$1\" closed" no_window "$1"
}

start_screen
make_home "$home"
pretend_old "$picture"
step open
start_program kolourpaint "$picture"
wait_for_window "^$picture"
main=$window
xdo windowsize --sync "$main" "$enlarged_width" "$enlarged_height"
park_pointer
left=$((window_x + canvas_x)) top=$((window_y + canvas_y))
wait_until "picture right of the tool box" shows "$left" "$top" "$work/before.ppm"

draw_pixels "$left" "$top" pick_value click

step save-dialog
keys "$main" ctrl+shift+s
wait_for_window '^Save Image As'
dialog=$window
# The dialog's fields by their labels' keys: Alt+F "File type", Alt+X "Automatically
# select filename extension", Alt+T "Convert to", Alt+N "Name".
step file-type
keys "$dialog" alt+f "${file_type_keys[@]}"
step auto-extension
keys "$dialog" alt+x
if [ ${#conversion_keys[@]} -gt 0 ]; then
    step convert-to
    keys "$dialog" alt+t "${conversion_keys[@]}"
fi
step name
keys "$dialog" alt+n ctrl+a
type_text "$picture"
step overwrite
keys "$dialog" Return
answer '^Overwrite File' alt+o
if [ "${route#png-}" != 24-bit ]; then
    step low-color-depth
    answer '^Low Color Depth' alt+s
fi
step saved
wait_until "picture written" written_by_program "$picture"
wait_until "Save As dialog closed" no_window '^Save Image As'

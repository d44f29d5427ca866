#!/usr/bin/env bash
# mtPaint as a user drives it, for the desktop tests: the picture opened from the command
# line, each value picked in the palette list on the left and drawn with the Paint tool,
# then File > Save (Ctrl+S), which writes over the picture without a dialog, in its own
# format, PCX or PNG.
# Routes: save.
# Usage: mtpaint.sh SHOTS HOME PICTURE ROUTE PIXELS (see screen.sh)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen.sh"
driver_arguments "$@"
[ "$route" = save ] || { echo "no route $route" >&2; exit 2; }
need_tools mtpaint

# Places in mtPaint's window as it opens with no settings file: 630 x 400, the picture
# at 100% in the middle of its view.
expected_size=630x400
canvas_x=200 canvas_y=140
palette_x=40 palette_y=167 palette_step=16  # the list's rows: colour 0, 1, 2, ...
paint_tool_x=17 paint_tool_y=78             # the first button of the tools bar
neutral_x=570 neutral_y=360                 # the view's grey below right of the picture

park_pointer() {
    point_at $((window_x + neutral_x)) $((window_y + neutral_y))
}
pick_value() {
    click $((window_x + palette_x)) $((window_y + palette_y + palette_step * $1))
}
palette_shown() {
    local value probes=()
    for value in 0 1 2 3; do
        probes+=("$((window_x + palette_x)),$((window_y + palette_y + palette_step * value))=$(value_colour $value)")
    done
    colours_are "${probes[@]}"
}

start_screen
# mtPaint keeps its settings in ~/.mtpaint, written when it quits.
make_home "$home"
pretend_old "$picture"
step open
start_program mtpaint "$picture"
wait_for_window "^mtPaint .* - .*/$picture\$"
[ "${window_width}x$window_height" = "$expected_size" ] ||
    fail "mtPaint's window is ${window_width}x$window_height, not $expected_size"
park_pointer
left=$((window_x + canvas_x)) top=$((window_y + canvas_y))
wait_until "picture in the middle of the view" shows "$left" "$top" "$work/before.ppm"
wait_until "palette list with the tile colours" palette_shown

step paint-tool
click $((window_x + paint_tool_x)) $((window_y + paint_tool_y))
draw_pixels "$left" "$top" pick_value click

step saved
keys "$window" ctrl+s
wait_until "picture written" written_by_program "$picture"

#!/usr/bin/env bash
# GrafX2 as a user drives it, for the desktop tests: the picture opened from the command
# line, each value picked in the palette strip and drawn with the freehand tool, then
# saved with the "Save as" half of the disk button, "Save" and "Yes" to "Erase old
# file?". The dialog comes with the picture's own format, pcx or png. Routes: save-as.
# Usage: grafx2.sh SHOTS HOME PICTURE ROUTE PIXELS (see screen.sh)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen.sh"
driver_arguments "$@"
[ "$route" = save-as ] || { echo "no route $route" >&2; exit 2; }
need_tools grafx2

# Places in GrafX2's window as it opens with a new settings folder: 640 x 480, the
# picture at the top left at 100%, the menu bar at the bottom.
expected_size=640x480
palette_x=514 palette_y=382 palette_step=8  # the strip's top row: colour 0, 1, 2, ...
save_as=363,380                             # the upper-left half of the disk button
neutral_x=600 neutral_y=300                 # the empty canvas right of the picture
# GrafX2 draws its dialogs inside its window; points that tell them apart.
dialog_title=600,55 dialog_body=620,250 dialog_save=456,413
confirm_title=450,194 confirm_body=460,248 confirm_yes=268,267

# click_at X,Y and probe X,Y COLOUR: a click and a colour at that point of the window.
click_at() {
    click $((window_x + ${1%,*})) $((window_y + ${1#*,}))
}
probe() {
    echo "$((window_x + ${1%,*})),$((window_y + ${1#*,}))=$2"
}
park_pointer() {
    point_at $((window_x + neutral_x)) $((window_y + neutral_y))
}
pick_value() {
    click $((window_x + palette_x + palette_step * $1)) $((window_y + palette_y))
}

start_screen
# Without a settings folder of its own, GrafX2 keeps its settings, a lock file and its
# crash backups in its program folder.
make_home "$home"
mkdir -p "$XDG_CONFIG_HOME/grafx2"
pretend_old "$picture"
step open
start_program grafx2 "$picture"
wait_for_window '^GrafX2$'
[ "${window_width}x$window_height" = "$expected_size" ] ||
    fail "GrafX2's window is ${window_width}x$window_height, not $expected_size"
park_pointer
wait_until "picture at the window's top left" shows "$window_x" "$window_y" "$work/before.ppm"

draw_pixels "$window_x" "$window_y" pick_value click

step save-dialog
click_at "$save_as"
wait_until "\"Save picture\" dialog" \
    colours_are "$(probe $dialog_title FFFFFF)" "$(probe $dialog_body AAAAAA)"
step erase-old-file
click_at "$dialog_save"
wait_until "\"Erase old file ?\" question" \
    colours_are "$(probe $confirm_title FFFFFF)" "$(probe $confirm_body AAAAAA)" \
    "$(probe $dialog_title 000000)"
step saved
click_at "$confirm_yes"
wait_until "picture written" written_by_program "$picture"
wait_until "question closed" colours_are "$(probe $confirm_title 000000)"

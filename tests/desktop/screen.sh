# shellcheck shell=bash
# Sourced by the desktop drivers: a virtual screen of their own, a program started on it
# with a home of its own, clicks and keys as a user gives them, and waits that poll what
# the screen shows until it shows what the step needs. A step that does not come about
# in time keeps a screenshot of the whole screen.
#
# The drivers exit 0 when done, 1 when a step failed (the screenshot named on standard
# error) and 77 when a tool is missing or the program cannot be started at all, with
# the reason on standard error.

convert=${IMAGEMAGICK_CONVERT:-/usr/bin/convert-im6.q16}
compare=${IMAGEMAGICK_COMPARE:-/usr/bin/compare-im6.q16}
screen_geometry=1280x1024x24
# Seconds for one step to show on the screen; generous, since a loaded machine slows
# the programs, and a step that is done ends the wait at once.
step_timeout=${DESKTOP_STEP_TIMEOUT:-60}
cannot_run=77
# Seconds for one call to the X server's tools: xdotool's --sync waits have no end of
# their own.
call_timeout=30

screen_pid=
program_pid=
step_name=start
work=
shots=
runtime=

# xdo ARGUMENT...: xdotool, given up on after call_timeout.
xdo() {
    timeout "$call_timeout" xdotool "$@"
}

# skip REASON: the test cannot be run here.
skip() {
    echo "$*" >&2
    exit "$cannot_run"
}

# need_tools COMMAND...: skips unless every command is there.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (tools/test.sh installs it)"
    done
}

# setup_driver SHOTS: the scratch folder of the driver and the folder for screenshots.
setup_driver() {
    shots=$1
    need_tools Xvfb xdotool xwd "$convert" "$compare"
    mkdir -p "$shots"
    work=$(mktemp -d "$shots/driver.XXXXXX")
    trap stop_all EXIT
}

stop_all() {
    local status=$?
    stop_program
    if [ -n "$screen_pid" ]; then
        kill "$screen_pid" 2>/dev/null
        wait "$screen_pid" 2>/dev/null
        screen_pid=
    fi
    [ -n "$work" ] && rm -rf "$work"
    [ -n "$runtime" ] && rm -rf "$runtime"
    exit "$status"
}

# step NAME: names what the driver does now, for the screenshot if it fails. With
# DESKTOP_SCREENSHOTS=every, each step starts with a screenshot of its own.
step_count=0
step() {
    step_name=$1
    if [ "${DESKTOP_SCREENSHOTS:-}" = every ] && [ -n "${DISPLAY:-}" ]; then
        step_count=$((step_count + 1))
        screenshot "$shots/$(printf %02d "$step_count")-$step_name"
    fi
}

screenshot() {
    timeout "$call_timeout" xwd -root -silent >"$1.xwd" 2>/dev/null || return 1
    if "$convert" "$1.xwd" "$1.png" 2>/dev/null; then
        rm -f "$1.xwd"
    fi
}

# fail MESSAGE: ends the driver, keeping what the screen shows.
fail() {
    local shot="$shots/failed-$step_name"
    if [ -n "${DISPLAY:-}" ] && screenshot "$shot"; then
        [ -e "$shot.png" ] && shot+=.png || shot+=.xwd
        echo "$step_name: $* (screenshot: $shot)" >&2
    else
        echo "$step_name: $*" >&2
    fi
    if [ -n "${program_log:-}" ] && [ -s "$program_log" ]; then
        echo "the program's output, last lines:" >&2
        tail -n 20 "$program_log" >&2
    fi
    exit 1
}

# wait_until WHAT COMMAND...: polls the command until it succeeds; fails after the step
# timeout.
wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + step_timeout))
    until "$@"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            fail "no $what after ${step_timeout}s"
        fi
        sleep 0.1
    done
}

# start_screen: an X server of its own on a free display, with no window manager. The
# number is chosen here, not by Xvfb's -displayfd: that way Xvfb takes the display's
# lock file, so that servers starting and ending side by side never share a number.
start_screen() {
    step screen
    local number
    for _ in $(seq 1 20); do
        number=$((100 + RANDOM % 800))
        [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
        # -noreset: a server that resets when its last client leaves turns away the
        # clients that come meanwhile.
        Xvfb ":$number" -screen 0 "$screen_geometry" -nolisten tcp -noreset \
            >"$work/xvfb.log" 2>&1 &
        screen_pid=$!
        export DISPLAY=":$number"
        if wait_for_screen "$number"; then
            return 0
        fi
        wait "$screen_pid" 2>/dev/null
        screen_pid=
    done
    skip "Xvfb could not be started: $(tail -n 3 "$work/xvfb.log")"
}

# wait_for_screen NUMBER: our Xvfb holds the display's lock and answers; fails when it
# ended (another server took the number first).
wait_for_screen() {
    local deadline=$((SECONDS + step_timeout)) owner
    while kill -0 "$screen_pid" 2>/dev/null; do
        owner=$(cat "/tmp/.X$1-lock" 2>/dev/null)
        if [ "${owner// /}" = "$screen_pid" ] && xdo getdisplaygeometry >/dev/null 2>&1; then
            return 0
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            skip "Xvfb on :$1 did not answer within ${step_timeout}s: $(tail -n 3 "$work/xvfb.log")"
        fi
        sleep 0.1
    done
    return 1
}

# make_home DIR: a home folder of its own for the program, with every folder that
# programs write settings, caches and temporary files into inside it. Only the runtime
# folder, where KDE's programs make their sockets, is a short one in /tmp (removed at the
# end): a socket's path must stay within 108 bytes, which a build tree's may not.
make_home() {
    rm -rf "$1"
    mkdir -p "$1/.config" "$1/.cache" "$1/.local/share" "$1/tmp"
    runtime=$(mktemp -d /tmp/tiles-desktop.XXXXXX) || fail "no runtime folder in /tmp"
    chmod 700 "$runtime"
    export HOME=$1 XDG_CONFIG_HOME=$1/.config XDG_CACHE_HOME=$1/.cache \
        XDG_DATA_HOME=$1/.local/share XDG_RUNTIME_DIR=$runtime TMPDIR=$1/tmp
    unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
}

# start_program COMMAND...: starts it in the current folder, in a process group of its
# own so that its helpers stop with it.
start_program() {
    program_log="$work/program.log"
    setsid "$@" >"$program_log" 2>&1 </dev/null &
    program_pid=$!
}

program_running() {
    [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null
}

stop_program() {
    if [ -n "$program_pid" ]; then
        kill -KILL -- "-$program_pid" 2>/dev/null || kill -KILL "$program_pid" 2>/dev/null
        wait "$program_pid" 2>/dev/null
        program_pid=
    fi
}

# find_window NAME: sets `window` to the first visible window whose name matches.
find_window() {
    window=$(xdo search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$window" ]
}

no_window() {
    ! find_window "$1"
}

# wait_for_window NAME: waits for it and sets window_x, window_y, window_width,
# window_height. A program that ends before it shows a window cannot be started here.
wait_for_window() {
    local deadline=$((SECONDS + step_timeout))
    until find_window "$1"; do
        if ! program_running; then
            skip "the program ended before it showed a window \"$1\": $(tail -n 20 "$program_log")"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            fail "no window \"$1\" after ${step_timeout}s"
        fi
        sleep 0.1
    done
    # shellcheck disable=SC2034 # all that --shell sets
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdo getwindowgeometry --shell "$window")"
    # shellcheck disable=SC2034 # for the drivers
    window_x=$X window_y=$Y window_width=$WIDTH window_height=$HEIGHT
}

# click X Y [BUTTON]: a click at that point of the screen.
click() {
    xdo mousemove --sync "$1" "$2" click "${3:-1}"
}

point_at() {
    xdo mousemove --sync "$1" "$2"
}

# keys WINDOW KEY...: the keys typed into that window, given the keyboard focus first.
keys() {
    local target=$1
    shift
    xdo windowfocus --sync "$target" key --clearmodifiers "$@"
}

type_text() {
    xdo type --delay 20 "$1"
}

take_screen() {
    timeout "$call_timeout" xwd -root -silent >"$work/screen.xwd"
}

# shows X Y REFERENCE: the screen shows the reference picture exactly at X,Y.
shows() {
    take_screen || return 1
    "$convert" "$work/screen.xwd" -crop "$(picture_size "$3")+$1+$2" +repage "$work/region.ppm" &&
        [ "$("$compare" -metric AE "$work/region.ppm" "$3" null: 2>&1)" = 0 ]
}

picture_size() {
    "$convert" "$1" -format '%wx%h' info:
}

# colours_are X,Y=RRGGBB...: the screen's pixels at those points have those colours.
colours_are() {
    take_screen || return 1
    local format="" expected="" probe
    for probe in "$@"; do
        format+="%[hex:p{${probe%=*}}] "
        expected+="${probe#*=} "
    done
    [ "$("$convert" "$work/screen.xwd" -format "$format" info:)" = "$expected" ]
}

# as_shown PICTURE OUT: the picture as a program shows it at 100%, its palette's colours.
as_shown() {
    "$convert" "$1" -depth 8 "ppm:$2"
}

# with_pixels IN OUT X,Y,RRGGBB...: the picture with those pixels set.
with_pixels() {
    local in=$1 out=$2 pixel x y colour draw=()
    shift 2
    for pixel in "$@"; do
        IFS=, read -r x y colour <<<"$pixel"
        draw+=(-fill "#$colour" -draw "point $x,$y")
    done
    "$convert" "$in" "${draw[@]}" -depth 8 "ppm:$out"
}

# pretend_old FILE: gives it an old time, so that written_by_program sees the save.
pretend_old() {
    touch -d @0 "$1"
}

# written_by_program FILE: the file was written after pretend_old and the program holds
# nothing in its folder open any more.
written_by_program() {
    [ "$(stat -c %Y "$1" 2>/dev/null || echo 0)" != 0 ] || return 1
    local folder fd
    folder=$(cd "$(dirname "$1")" && pwd -P)
    for fd in /proc/"$program_pid"/fd/*; do
        case $(readlink "$fd" 2>/dev/null) in
        "$folder"/*) return 1 ;;
        esac
    done
}

# The colour of a tile value as the pictures show it.
value_colour() {
    case $1 in
    0) echo 000000 ;;
    1) echo 0000AA ;;
    2) echo 00AA00 ;;
    3) echo 00AAAA ;;
    *) echo "no colour for value $1" >&2; return 1 ;;
    esac
}

# driver_arguments SHOTS HOME PICTURE ROUTE PIXELS [PICKS]: what every driver takes.
# PIXELS is a space-separated list of x,y,value to draw (empty for a plain save); PICKS,
# for a program that picks colours from the picture, a list of value,x,y, one pixel of
# the picture in each value drawn. Sets shots, home, picture (its name in the current
# folder, which becomes the picture's folder), route, pixels, picks, and the pictures
# before.ppm and after.ppm in the work folder: the picture as shown, before and after
# the edit.
driver_arguments() {
    if [ $# -lt 5 ] || [ $# -gt 6 ]; then
        echo "usage: $(basename "$0") SHOTS HOME PICTURE ROUTE PIXELS [PICKS]" >&2
        exit 2
    fi
    setup_driver "$1"
    # shellcheck disable=SC2034 # for the drivers
    home=$2 route=$4 pixels=$5 picks=${6:-}
    cd "$(dirname "$3")" || exit 2
    picture=$(basename "$3")
    local pixel drawn=() x y value
    for pixel in $pixels; do
        IFS=, read -r x y value <<<"$pixel"
        drawn+=("$x,$y,$(value_colour "$value")")
    done
    as_shown "$picture" "$work/before.ppm" || skip "$convert cannot read $picture"
    with_pixels "$work/before.ppm" "$work/after.ppm" "${drawn[@]}"
}

# draw_pixels LEFT TOP CHOOSE DRAW: draws the pixels into the picture shown with its
# top-left corner at LEFT,TOP: `CHOOSE VALUE` before the first pixel of each value, `DRAW
# X Y` at each pixel's place on the screen, then the driver's park_pointer, and a wait
# for the pixel to show; at the end, a wait for the whole picture to show the edit and
# nothing else.
draw_pixels() {
    local left=$1 top=$2 chooser=$3 drawer=$4 pixel x y value current=
    for pixel in $pixels; do
        IFS=, read -r x y value <<<"$pixel"
        step "draw-$x-$y"
        if [ "$value" != "$current" ]; then
            "$chooser" "$value"
            current=$value
        fi
        "$drawer" $((left + x)) $((top + y))
        park_pointer
        wait_until "pixel $x,$y in colour $(value_colour "$value")" \
            colours_are "$((left + x)),$((top + y))=$(value_colour "$value")"
    done
    step edited
    wait_until "picture with exactly the pixels drawn" shows "$left" "$top" "$work/after.ppm"
}

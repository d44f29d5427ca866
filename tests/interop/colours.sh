# Sourced by the drivers of the RGB tools: the colours that the pictures give the tile
# values 0 to 3, and the lines of a job in each tool's own terms.

cga_colour() {
    case $1 in
    0) echo 000000 ;;
    1) echo 0000AA ;;
    2) echo 00AA00 ;;
    3) echo 00AAAA ;;
    *) echo "no colour for value $1" >&2; return 1 ;;
    esac
}

# A picture of the four colours in value order, for the tools' colour-map options.
write_value_map() {
    printf 'P3\n4 1\n255\n0 0 0  0 0 170  0 170 0  0 170 170\n' >"$1"
}

# The lines as -draw options of GraphicsMagick and ImageMagick.
magick_draw_options() {
    local item x0 y0 x1 y1 value
    for item in $1; do
        IFS=, read -r x0 y0 x1 y1 value <<<"$item"
        printf '%s\n' -fill "#$(cga_colour "$value")" -draw "line $x0,$y0 $x1,$y1"
    done
}

# check_jobs COUNT: the drivers take their jobs in fours.
check_jobs() {
    if [ "$1" -eq 0 ] || [ $(($1 % 4)) -ne 0 ]; then
        echo "usage: $(basename "$0") ROUTE IN OUT LINES [ROUTE IN OUT LINES]..." >&2
        exit 2
    fi
}

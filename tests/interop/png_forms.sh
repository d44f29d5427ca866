#!/usr/bin/env bash
# The forms in which Pillow, GraphicsMagick, ImageMagick, netpbm and GIMP save a PNG
# picture, and what each reads back of it, for the PNG interop tests. Debian's own
# programs are called by their own names, since others earlier on the PATH need not be
# these.
# Usage: png_forms.sh TOOL IN.PNG OUT_DIR
# Writes OUT_DIR/read.rgb (the colour of each pixel as the tool reads IN.PNG),
# OUT_DIR/read.info (what it says of the picture) and OUT_DIR/FORM.png for each form;
# the forms named drawn*.png hold a blue line drawn as the README tells, from 3,10 to
# 20,10, but drawn-antialiased.png, slanted from 3,10 to 20,14 and antialiased.
set -euo pipefail
tool=$1 source=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
gm=/usr/bin/gm
convert=/usr/bin/convert-im6.q16
identify=/usr/bin/identify-im6.q16

pillow() {
    "$python" - "$source" "$out" <<'PY'
import sys
from PIL import Image, ImageDraw, PngImagePlugin

source, out = sys.argv[1], sys.argv[2]
with Image.open(source) as picture:
    picture.load()
with open(out + "/read.rgb", "wb") as f:
    f.write(picture.convert("RGB").tobytes())
with open(out + "/read.values", "wb") as f:
    f.write(picture.tobytes())
with open(out + "/read.palette", "wb") as f:
    f.write(bytes(picture.getpalette()))
with open(out + "/read.info", "w", encoding="ascii") as f:
    print(picture.mode, picture.width, picture.height, file=f)
picture.save(out + "/kept.png")
order = list(range(255, -1, -1))
picture.remap_palette(order).save(out + "/reordered.png")
picture.convert("RGB").save(out + "/rgb.png")
rgba = picture.convert("RGBA")
rgba.putalpha(128)
rgba.save(out + "/rgba.png")
picture.save(out + "/2bit.png", bits=2)
picture.save(out + "/4bit.png", bits=4)
info = PngImagePlugin.PngInfo()
info.add_text("Software", "a paint program")
info.add_itxt("Comment", "drawn by hand", zip=True)
picture.save(out + "/chunks.png", pnginfo=info, transparency=0, dpi=(72, 72))
drawn = picture.copy()
ImageDraw.Draw(drawn).line([(3, 10), (20, 10)], fill=1)
drawn.save(out + "/drawn.png")
PY
}

graphicsmagick() {
    "$gm" convert "$source" -depth 8 "rgb:$out/read.rgb"
    "$gm" identify -format '%w %h %r\n' "$source" >"$out/read.info"
    "$gm" convert "$source" "$out/kept.png"
    "$gm" convert "$source" -interlace Line "$out/interlaced.png"
    "$gm" convert "$source" "PNG24:$out/rgb.png"
    "$gm" convert "$source" "PNG32:$out/rgba.png"
    "$gm" convert "$source" "PNG48:$out/16bit.png"
    "$gm" convert "$source" -comment "drawn by hand" -gamma 1.0 "$out/chunks.png"
    "$gm" convert "$source" +antialias -fill '#0000AA' -draw 'line 3,10 20,10' "$out/drawn.png"
    "$gm" convert "$source" -antialias -fill '#0000AA' -draw 'line 3,10 20,14' \
        "$out/drawn-antialiased.png"
}

imagemagick() {
    "$convert" "$source" -depth 8 "rgb:$out/read.rgb"
    "$identify" -format '%w %h %r\n' "$source" >"$out/read.info"
    "$convert" "$source" "$out/kept.png"
    "$convert" "$source" "PNG8:$out/png8.png"
    "$convert" "$source" -interlace PNG "$out/interlaced.png"
    "$convert" "$source" -define png:color-type=2 "$out/rgb.png"
    "$convert" "$source" -alpha set -channel A -evaluate set 50% +channel "PNG32:$out/rgba.png"
    "$convert" "$source" "PNG48:$out/16bit.png"
    "$convert" "$source" -define png:bit-depth=4 -define png:color-type=3 "$out/4bit.png"
    "$convert" "$source" -set comment "drawn by hand" -set png:gAMA 0.45455 "$out/chunks.png"
    "$convert" "$source" +antialias -fill '#0000AA' -draw 'line 3,10 20,10' "$out/drawn.png"
    "$convert" "$source" -antialias -fill '#0000AA' -draw 'line 3,10 20,14' \
        "$out/drawn-antialiased.png"
    # Grey: what a tool saves when asked for grey.
    "$convert" "$source" -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 \
        "$out/grey.png"
}

netpbm() {
    pngtopnm "$source" >"$out/read.ppm"
    # The samples after the PPM's header, "P6\n320 200\n255\n".
    ppmtoppm <"$out/read.ppm" | tail -c $((320 * 200 * 3)) >"$out/read.rgb"
    pnmfile <"$out/read.ppm" >"$out/read.info"
    pnmtopng <"$out/read.ppm" >"$out/kept.png"
    ppmdraw -script='setcolor rgb:00/00/aa; line 3 10 20 10' <"$out/read.ppm" |
        pnmtopng >"$out/drawn.png"
}

# The routes of gimp.sh, all in one GIMP start: the pencil in Indexed mode, in RGB mode,
# and in RGB mode then back to Indexed with an optimum palette, each exported as PNG.
gimp() {
    local line=3,10,20,10,1
    bash "$here/gimp.sh" read "$source" "$out/read.raw" '' \
        read-rgb "$source" "$out/read.rgb" '' \
        pencil "$source" "$out/kept.png" '' rgb "$source" "$out/rgb.png" '' \
        indexed "$source" "$out/indexed.png" '' pencil "$source" "$out/drawn.png" "$line" \
        rgb "$source" "$out/drawn-rgb.png" "$line" \
        indexed "$source" "$out/drawn-indexed.png" "$line" >/dev/null 2>&1
    mv "$out/read.raw.info" "$out/read.info"
    rm -f "$out/read.raw" "$out/read.raw.pal"
}

case $tool in
pillow | graphicsmagick | imagemagick | netpbm | gimp) "$tool" ;;
*)
    echo "no such tool: $tool" >&2
    exit 2
    ;;
esac

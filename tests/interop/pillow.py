#!/usr/bin/python3
"""Pillow's routes through a picture, for the interop tests.

Usage: pillow.py ROUTE IN OUT LINES [ROUTE IN OUT LINES]...
LINES is a space-separated list of x0,y0,x1,y1,value (may be empty).
Routes:
  read   writes OUT with the picture's pixel values (one byte each), and OUT.info
         with "mode width height palette-entries"
  draw   draws the lines in palette mode with the value itself, saves as PCX
  rgb    converts to RGB, draws the lines in the values' palette colours, saves as PCX
"""
import sys

from PIL import Image, ImageDraw


def parse_lines(text):
    return [tuple(int(n) for n in item.split(",")) for item in text.split()]


def read(source, target, _lines):
    with Image.open(source) as picture:
        with open(target, "wb") as values:
            values.write(picture.tobytes())
        palette = picture.getpalette() or []
        with open(target + ".info", "w", encoding="ascii") as info:
            print(picture.mode, picture.width, picture.height, len(palette) // 3, file=info)


def draw(source, target, lines):
    with Image.open(source) as picture:
        pen = ImageDraw.Draw(picture)
        for x0, y0, x1, y1, value in lines:
            pen.line([(x0, y0), (x1, y1)], fill=value)
        picture.save(target, format="PCX")


def rgb(source, target, lines):
    with Image.open(source) as picture:
        palette = picture.getpalette()
        colours = picture.convert("RGB")
    pen = ImageDraw.Draw(colours)
    for x0, y0, x1, y1, value in lines:
        pen.line([(x0, y0), (x1, y1)], fill=tuple(palette[3 * value : 3 * value + 3]))
    colours.save(target, format="PCX")


ROUTES = {"read": read, "draw": draw, "rgb": rgb}


def main(arguments):
    if not arguments or len(arguments) % 4 != 0:
        sys.exit(__doc__)
    for i in range(0, len(arguments), 4):
        route, source, target, lines = arguments[i : i + 4]
        ROUTES[route](source, target, parse_lines(lines))


if __name__ == "__main__":
    main(sys.argv[1:])

#!/usr/bin/env python3
"""Draws the Card Ferry pictures and writes them next to this script.

  epsxe.gif       102 x 30, opaque: the ePSXe / PSEmu Pro (.mcr) card format
  bleem.gif       37 x 35, one transparent colour: the bleem! (.mcd) format
  vgs.gif         43 x 44, one transparent colour: the VGS (.mem) format
  cardferry.ico   32 x 32, 256 colours: the window and application icon

Everything is drawn pixel by pixel on palette indices with the small bitmap
font below, so the output does not depend on installed fonts or on how a
graphics library rasterises shapes: running the script again gives the same
bytes. Pillow (Debian's python3-pil) only encodes the GIF files. The icon is
written by hand, as a 256-colour DIB with an AND mask: the classic icon
layout that every Windows version loads.

The pictures are shown unscaled on the window's blue, RGB(47, 96, 192), so
every shape has a dark outline and text sits on a light label or carries a
dark shadow. The transparent colour of the GIFs is magenta, a colour no
picture uses, so that a window that ignored the transparency would show it
plainly instead of passing for right.
"""

import os
import struct

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))

WINDOW_BLUE = (47, 96, 192)
TRANSPARENT_KEY = (255, 0, 255)

# A proportional 7-row bitmap font; "#" is ink. Lowercase letters use the
# lower five rows. Only the characters the pictures need are defined.
FONT = {
    "b": ["#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."],
    "c": [".....", ".....", ".###.", "#...#", "#....", "#...#", ".###."],
    "d": ["....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "m": [".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "r": [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    " ": ["...", "...", "...", "...", "...", "...", "..."],
}
FONT_HEIGHT = 7


def text_width(text, scale=1):
    """Width in pixels of text drawn with one pixel (times scale) between glyphs."""
    glyphs = sum(len(FONT[ch][0]) for ch in text)
    return (glyphs + len(text) - 1) * scale


class Canvas:
    """A picture of palette indices; index 0 is the background."""

    def __init__(self, width, height, colours):
        # colours: list of (name, (r, g, b)); the first one fills the canvas.
        self.width = width
        self.height = height
        self.palette = [rgb for _, rgb in colours]
        self.index = {name: i for i, (name, _) in enumerate(colours)}
        self.pixels = [[0] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = self.index[colour]

    def get(self, x, y):
        return self.pixels[y][x]

    def fill(self, x0, y0, x1, y1, colour):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        self.fill(x0, y0, x1, y0, colour)
        self.fill(x0, y1, x1, y1, colour)
        self.fill(x0, y0, x0, y1, colour)
        self.fill(x1, y0, x1, y1, colour)

    def text(self, x, y, text, colour, scale=1, shadow=None):
        """Draws text with its top-left corner at (x, y); shadow goes 1 px down-right."""
        if shadow is not None:
            self._glyphs(x + 1, y + 1, text, shadow, scale)
        self._glyphs(x, y, text, colour, scale)

    def _glyphs(self, x, y, text, colour, scale):
        for ch in text:
            rows = FONT[ch]
            for row, bits in enumerate(rows):
                for col, bit in enumerate(bits):
                    if bit == "#":
                        self.fill(x + col * scale, y + row * scale,
                                  x + col * scale + scale - 1,
                                  y + row * scale + scale - 1, colour)
            x += (len(rows[0]) + 1) * scale

    def drop_shadow(self, colour):
        """Adds a one-pixel shadow below and right of everything drawn so far."""
        ink = [[self.pixels[y][x] != 0 for x in range(self.width)]
               for y in range(self.height)]
        for y in range(self.height):
            for x in range(self.width):
                if not ink[y][x] and x > 0 and y > 0 and ink[y - 1][x - 1]:
                    self.put(x, y, colour)


# Colours of the grey card body, shared by all pictures so the formats look
# like one family of cards.
CARD_COLOURS = [
    ("outline", (28, 30, 40)),
    ("body", (178, 182, 192)),
    ("light", (226, 229, 236)),
    ("dark", (120, 124, 136)),
    ("label", (246, 246, 240)),
    ("slot", (58, 60, 70)),
    ("pin", (214, 176, 72)),
]


def draw_card(c, x0, y0, x1, y1, notch, label_top, label_bottom):
    """Draws a grey memory card: outline, top-right corner cut off, a bevel,
    a label from label_top to label_bottom and contact pins along the bottom."""
    for y in range(y0, y1 + 1):
        # Rows inside the cut corner end further left.
        right = x1 - max(0, notch - (y - y0))
        c.fill(x0, y, right, y, "body")
        c.put(x0, y, "outline")
        c.put(right, y, "outline")
    c.fill(x0, y0, x1 - notch, y0, "outline")
    c.fill(x0, y1, x1, y1, "outline")
    # Bevel: light along the top and left, dark along the right and bottom.
    c.fill(x0 + 1, y0 + 1, x1 - notch - 1, y0 + 1, "light")
    c.fill(x0 + 1, y0 + 1, x0 + 1, y1 - 1, "light")
    c.fill(x0 + 2, y1 - 1, x1 - 1, y1 - 1, "dark")
    c.fill(x1 - 1, y0 + notch + 1, x1 - 1, y1 - 1, "dark")
    for i in range(1, notch):
        c.put(x1 - notch + i, y0 + i + 1, "dark")
    # The label, set into the body.
    c.fill(x0 + 3, label_top, x1 - 3, label_bottom, "label")
    c.frame(x0 + 3, label_top, x1 - 3, label_bottom, "dark")
    # Contact pins in a dark slot near the bottom edge.
    slot_top, slot_bottom = y1 - 5, y1 - 3
    c.fill(x0 + 4, slot_top, x1 - 4, slot_bottom, "slot")
    for x in range(x0 + 5, x1 - 4, 2):
        c.fill(x, slot_top + 1, x, slot_bottom, "pin")


def draw_epsxe():
    """A grey card beside the format's name, on the window's own blue so the
    opaque picture blends into the window and into the Convert button."""
    c = Canvas(102, 30, [("bg", WINDOW_BLUE)] + CARD_COLOURS + [
        ("text", (255, 255, 255)),
        ("subtext", (255, 228, 120)),
        ("shadow", (14, 30, 84)),
        ("rule", (150, 156, 170)),
    ])
    draw_card(c, 3, 2, 24, 27, notch=4, label_top=7, label_bottom=17)
    # Writing lines on the label stand for a sticker, without any text.
    for y in (10, 12, 14):
        c.fill(8, y, 19, y, "rule")
    # Both lines of text centred in the space right of the card.
    area_left, area_right = 28, 101
    centre = (area_left + area_right + 1) // 2
    c.text(centre - text_width("ePSXe", 2) // 2, 2, "ePSXe", "text",
           scale=2, shadow="shadow")
    c.text(centre - text_width("PSEmu Pro") // 2, 20, "PSEmu Pro", "subtext",
           shadow="shadow")
    return c


def draw_bleem():
    """A card labelled "mcd" with a red band, on a transparent background."""
    c = Canvas(37, 35, [("clear", TRANSPARENT_KEY)] + CARD_COLOURS + [
        ("band", (200, 40, 36)),
        ("ink", (150, 20, 20)),
        ("shadow", (14, 30, 84)),
    ])
    draw_card(c, 4, 1, 31, 32, notch=5, label_top=8, label_bottom=22)
    c.fill(8, 9, 27, 11, "band")
    c.text(9, 13, "mcd", "ink")
    c.drop_shadow("shadow")
    return c


def draw_vgs():
    """A card labelled "VGS" over "mem" with a green band, transparent background."""
    c = Canvas(43, 44, [("clear", TRANSPARENT_KEY)] + CARD_COLOURS + [
        ("band", (40, 150, 60)),
        ("ink", (20, 90, 36)),
        ("subink", (60, 64, 76)),
        ("shadow", (14, 30, 84)),
    ])
    draw_card(c, 4, 1, 37, 41, notch=6, label_top=9, label_bottom=31)
    c.fill(8, 10, 33, 12, "band")
    c.text(12, 14, "VGS", "ink")
    c.text(12, 23, "mem", "subink")
    c.drop_shadow("shadow")
    return c


def draw_icon():
    """A card with a yellow arrow across its lower right: a card carried over."""
    c = Canvas(32, 32, [("clear", (0, 0, 0))] + CARD_COLOURS + [
        ("arrow", (255, 204, 40)),
        ("arrow_dark", (200, 120, 10)),
    ])
    draw_card(c, 2, 1, 21, 28, notch=5, label_top=6, label_bottom=15)
    for y in (9, 12):
        c.fill(7, y, 16, y, "dark")
    # Arrow pointing right: a shaft over rows 19..24 from x = 13, then a head
    # that narrows by one row on each side per column up to its tip at x = 30.
    c.fill(13, 19, 22, 24, "arrow")
    tip_x = 30
    for x in range(22, tip_x + 1):
        reach = tip_x - x
        c.fill(x, 21 - reach, x, 22 + reach, "arrow")
    # Outline the arrow so it stands apart from the card and the caption bar.
    arrow = c.index["arrow"]
    inside = [[c.get(x, y) == arrow for x in range(32)] for y in range(32)]
    for y in range(32):
        for x in range(32):
            if inside[y][x]:
                continue
            near = any(inside[y + dy][x + dx]
                       for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                       if 0 <= x + dx < 32 and 0 <= y + dy < 32)
            if near:
                c.put(x, y, "outline")
    # Shade the lowest arrow pixel of each column for depth.
    for y in range(1, 32):
        for x in range(32):
            if inside[y - 1][x] and not inside[y][x]:
                c.put(x, y - 1, "arrow_dark")
    return c


def save_gif(canvas, name, transparent):
    image = Image.new("P", (canvas.width, canvas.height))
    palette = [v for rgb in canvas.palette for v in rgb]
    # Only the colours in use, so the file's colour table stays small.
    image.putpalette(palette)
    image.putdata([i for row in canvas.pixels for i in row])
    options = {"optimize": False}
    if transparent:
        options["transparency"] = 0
    image.save(os.path.join(HERE, name), "GIF", **options)


def save_ico(canvas, name):
    """Writes a single-image icon: ICONDIR, one ICONDIRENTRY, then a DIB with
    a BITMAPINFOHEADER, 256-entry palette, 8-bit colour rows and the 1-bit AND
    mask. The DIB's height counts both bitmaps, so it is twice the icon's."""
    size = canvas.width
    assert canvas.width == canvas.height == 32
    palette = canvas.palette + [(0, 0, 0)] * (256 - len(canvas.palette))
    # Rows are stored bottom-up; 32 one-byte pixels already fill 4-byte words.
    xor = b"".join(bytes(canvas.pixels[y]) for y in range(size - 1, -1, -1))
    # The AND mask has a set bit where the icon is transparent (index 0);
    # those pixels carry colour 0, black, as Windows expects.
    mask_rows = []
    for y in range(size - 1, -1, -1):
        bits = 0
        for x in range(size):
            bits = (bits << 1) | (canvas.pixels[y][x] == 0)
        mask_rows.append(struct.pack(">I", bits))
    and_mask = b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0,
                         len(xor) + len(and_mask), 0, 0, 256, 0)
    rgbquads = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    dib = header + rgbquads + xor + and_mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    # Width and height 32; colour count 0 means 256 colours in this field.
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 8, len(dib),
                        6 + 16)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(icondir + entry + dib)


def main():
    save_gif(draw_epsxe(), "epsxe.gif", transparent=False)
    save_gif(draw_bleem(), "bleem.gif", transparent=True)
    save_gif(draw_vgs(), "vgs.gif", transparent=True)
    save_ico(draw_icon(), "cardferry.ico")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
# Writes the reader's Pillow-made bitmaps; the pixels follow the formulas the reader test checks.
from PIL import Image

W, H = 7, 5
im = Image.new("RGB", (W, H))
for y in range(H):
    for x in range(W):
        im.putpixel((x, y), (x * 30 % 256, y * 50 % 256, (x + y) * 17 % 256))
im.save("pil-rgb.bmp")

im = Image.new("L", (W, H))
for y in range(H):
    for x in range(W):
        im.putpixel((x, y), (x * 40 + y * 7) % 256)
im.save("pil-grey.bmp")

im = Image.new("P", (W, H))
palette = []
for i in range(6):
    palette += [i * 40, 255 - i * 40, i * 10]
im.putpalette(palette)
for y in range(H):
    for x in range(W):
        im.putpixel((x, y), (x + 2 * y) % 6)
im.save("pil-pal.bmp")

im = Image.new("1", (13, H))
for y in range(H):
    for x in range(13):
        im.putpixel((x, y), 255 if (x + y) % 3 == 0 else 0)
im.save("pil-bits.bmp")

Image.new("RGBA", (3, 2), (1, 2, 3, 4)).save("pil-rgba.bmp")

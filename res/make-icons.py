#!/usr/bin/env python3
"""Builds the pictures in res/icons/ from the Tango icon theme (public domain).

The results are committed; run this again only to change a picture.
Needs the Debian packages tango-icon-theme and librsvg2-bin (rsvg-convert).

    res/make-icons.py [TANGO_DIR]      (default /usr/share/icons/Tango)
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "icons")

# Resource name -> Tango's own 32 x 32 rendering, used byte for byte.
COPIED = {
    "play.png": "32x32/actions/media-playback-start.png",
    "pause.png": "32x32/actions/media-playback-pause.png",
    "up_alt.png": "32x32/actions/go-up.png",
    "down_alt.png": "32x32/actions/go-down.png",
    "advanced.png": "32x32/categories/preferences-system.png",
    "help.png": "32x32/apps/help-browser.png",
    "info.png": "32x32/status/dialog-information.png",
    "install.png": "32x32/apps/system-installer.png",
    "stop.png": "32x32/actions/process-stop.png",
    "folder.png": "32x32/places/folder.png",
    "burn.png": "32x32/devices/media-optical.png",
}

# The tool bar's pictures once more at twice their size, drawn from Tango's
# vectors, for screens at a scale factor of 2 ("name@2x.png", which the
# framework picks by itself).
DOUBLED = {
    "play.png": "scalable/actions/media-playback-start.svg",
    "pause.png": "scalable/actions/media-playback-pause.svg",
}
# A disabled form of each of those ("name-disabled.png"), grey and faint, so a
# command that is off looks off whatever the style or a skin does to its text.
# Made with ImageMagick's convert.
DISABLED_ALPHA = 0.4

# The application's own picture: a folder with a download arrow in front,
# (x, y, size) in a 48-unit canvas, drawn in this order.
EMBLEM = [
    ("scalable/places/folder.svg", 0, 0, 48),
    ("scalable/actions/go-down.svg", 18, 16, 30),
]
ICO_SIZES = (16, 32, 48)
PNG_SIZE = 256
# The icon theme's sizes below PNG_SIZE, drawn from the vectors rather than
# scaled down from the large picture, so the small ones stay sharp.
THEME_SIZES = (16, 32, 48, 64, 128)

SVG = "http://www.w3.org/2000/svg"
XLINK = "http://www.w3.org/1999/xlink"


def composed_svg(tango):
    """One SVG holding every EMBLEM layer as a nested <svg>.

    The layers are inlined rather than referenced with <image>, which
    rsvg would rasterise at the layer's own size and then blur when scaling.
    Ids get a per-layer prefix because Tango files reuse gradient ids.
    """
    ET.register_namespace("", SVG)
    ET.register_namespace("xlink", XLINK)
    root = ET.Element(f"{{{SVG}}}svg", {"width": "48", "height": "48", "viewBox": "0 0 48 48"})
    for n, (path, x, y, size) in enumerate(EMBLEM):
        layer = ET.parse(os.path.join(tango, path)).getroot()
        prefix = f"l{n}-"
        width = float(layer.get("width").rstrip("px"))
        height = float(layer.get("height").rstrip("px"))
        for element in layer.iter():
            for key, value in list(element.attrib.items()):
                if key == "id":
                    value = prefix + value
                elif key == f"{{{XLINK}}}href" and value.startswith("#"):
                    value = "#" + prefix + value[1:]
                value = value.replace("url(#", "url(#" + prefix)
                element.set(key, value)
        layer.attrib.update({"x": str(x), "y": str(y), "width": str(size), "height": str(size),
                             "viewBox": f"0 0 {width:g} {height:g}"})
        root.append(layer)
    return ET.tostring(root, encoding="unicode")


def render(svg_path, size, png_path):
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", png_path, svg_path],
                   check=True)


def read_rgba(png_path):
    """Pixels of an 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes)."""
    with open(png_path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", png_path
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), png_path
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride, bpp = width * 4, 4
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def ico_entry(width, height, rows):
    """A 32-bit DIB with its AND mask: the form every icon reader knows."""
    xor = b"".join(bytes(px for x in range(width) for px in
                         (row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]))
                   for row in reversed(rows))
    mask_stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x in range(width):
            if row[4 * x + 3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    return header + xor + bytes(mask)


def write_ico(path, images):
    entries = [(w, h, ico_entry(w, h, rows)) for w, h, rows in images]
    offset = 6 + 16 * len(entries)
    out = struct.pack("<HHH", 0, 1, len(entries))
    for w, h, data in entries:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(data for _, _, data in entries))


def main():
    tango = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/icons/Tango"
    os.makedirs(OUT, exist_ok=True)
    for name, source in COPIED.items():
        shutil.copyfile(os.path.join(tango, source), os.path.join(OUT, name))
    with tempfile.TemporaryDirectory() as tmp:
        # The scalable source goes into the icon theme as well.
        svg = os.path.join(OUT, "orvane.svg")
        with open(svg, "w", encoding="utf-8") as f:
            f.write(composed_svg(tango))
        render(svg, PNG_SIZE, os.path.join(OUT, "orvane.png"))
        for size in THEME_SIZES:
            render(svg, size, os.path.join(OUT, f"orvane-{size}.png"))
        images = []
        for size in ICO_SIZES:
            png = os.path.join(tmp, f"orvane-{size}.png")
            render(svg, size, png)
            images.append(read_rgba(png))
        write_ico(os.path.join(OUT, "orvane.ico"), images)
    for name, source in DOUBLED.items():
        stem = name[: -len(".png")]
        doubled = os.path.join(OUT, f"{stem}@2x.png")
        render(os.path.join(tango, source), 64, doubled)
        for picture in (os.path.join(OUT, name), doubled):
            disabled = picture.replace(stem, f"{stem}-disabled", 1)
            subprocess.run(["convert", picture, "-colorspace", "Gray", "-channel", "A",
                            "-evaluate", "multiply", str(DISABLED_ALPHA), "+channel", disabled], check=True)


if __name__ == "__main__":
    main()

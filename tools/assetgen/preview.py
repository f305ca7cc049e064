#!/usr/bin/python3
"""Puts the generated art together the way the main panel places it, to check
the art by eye. Not part of the build.

    tools/assetgen/preview.py out.png [--silver] [--scale 1.5] [--gr 0.7] [--bypassed]
"""
import argparse
import os

from PIL import Image, ImageDraw

import layout as L
import theme as T
from raster import ASSETS, font

IMAGES = os.path.join(ASSETS, "images")


def load(stem):
    return Image.open(os.path.join(IMAGES, stem + ".png")).convert("RGBA")


class Panel:
    def __init__(self, scale):
        self.s = scale
        self.img = Image.new("RGBA", (round(810 * scale), round(670 * scale)), (0, 0, 0, 255))

    def put(self, im, x, y, size=None, box=None):
        """Draw im at (x, y) base units, at its natural size (art at 4x) or the given size in units."""
        if box:
            im = im.crop(box)
        w, h = size or (im.width / 4, im.height / 4)
        w, h = max(1, round(w * self.s)), max(1, round(h * self.s))
        self.img.alpha_composite(im.resize((w, h), Image.LANCZOS), (round(x * self.s), round(y * self.s)))

    def text(self, text, face, pt, x, y, colour=(255, 255, 255)):
        ImageDraw.Draw(self.img).text((x * self.s, y * self.s), text, font=font(face, pt * self.s), fill=colour, anchor="mt")


def knob(panel, strip, ring, caption, at, offset, caption_at, value, layout_dx=0.0):
    """Ring, body and caption of one knob; a ring image of one frame is the bypassed ring."""
    kx, ky = at
    frame = int(round(value * 242))
    ring_h = ring.height if ring.height < 42592 else 176
    ring_y = min(frame, 241) * ring_h if ring_h == 176 else 0
    panel.put(ring, kx + layout_dx, ky, (112.25, 88), (0, ring_y, ring.width, ring_y + ring_h))
    panel.put(strip, kx + layout_dx + offset[0] / 4, ky + offset[1] / 4, (61.5, 61.75), (0, frame * 124, 123, frame * 124 + 124))
    panel.put(caption, kx + layout_dx + caption_at[0] / 4, ky + caption_at[1] / 4)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--silver", action="store_true")
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--gr", type=float, default=0.75, help="gain-reduction display position 0..1")
    ap.add_argument("--bypassed", action="store_true", help="show the module knobs bypassed")
    args = ap.parse_args()
    alt = args.silver
    p = Panel(args.scale)

    p.put(load("backgroundBlur4xSizeV10"), 0, 0, L.WINDOW)
    p.put(load("unitBaseAltCroppedNearestNeighbor4xSizeV4" if alt else "unitBaseCropped4xSizeV4"), *L.UNIT_ORIGIN)
    if alt:
        p.put(load("KnobShadowsAlt4xSizeV1"), *L.KNOB_SHADOWS_ORIGIN)
    p.put(load("limiterTextBoxImage4xSizeV1"), 146, 196.75)
    p.put(load("releaseTextBoxImage4xSizeV1"), 294.25, 196.75)
    la, ra = load("releaseLeftArrow4xSizeV1"), load("releaseRightArrow4xSizeV1")
    c = 196.25 + 19 / 2
    p.put(la, 365, c - la.height / 8)
    p.put(ra, 409.25, c - ra.height / 8)
    ImageDraw.Draw(p.img).rectangle([round(372 * p.s), round(196.25 * p.s), round(405.25 * p.s), round(215.25 * p.s)], fill=(0, 0, 0))
    p.text("120.0", T.DIGITS_BOLD, 15.35, 388.6, 197.5)
    p.put(la, 270.25, 522)
    p.put(ra, 355, 522)
    p.put(load("modeTextBox4xSizeV1"), 148.5, 268)
    guides = load("GainReductionNumberGuidesTextBoxImageAltV1" if alt else "GainReductionNumberGuidesTextBoxImageV2")
    lights_y = 223 - 32
    ly = lights_y + 32 + 6
    p.put(guides, 137.25, (ly + ly + 20.5) / 2 - guides.height / 8 + 0.5, (guides.width / 4 + 2, guides.height / 4))
    p.put(load("logoEngagedAlt4xSizeV3" if alt else "logoEngaged4xSizeV4"), *L.LOGO)
    p.put(load("OrvikLumoraSubmarkButton4xSizeV2"), 770.5, 653.75)
    p.put(load("suggestAStartIcon4xSizeV1"), 529, 5.5)
    for stem, x, y in (("tooltipsIconEngaged4xSizeV1", 732.25, 7.75), ("globalBypassDisengagedButton4xSizeV1", 748.25, 7.5),
                       ("settingsIconDoubleSized", 766.5, 7), ("presetMenuIcon4xSizeV1", 786.25, 8.25)):
        p.put(load(stem), x, y)
    p.put(load("inputArrow4xSizeV1"), 27, 134 + 120 + 26.75)
    p.put(load("outputArrow4xSizeV1"), 772.5, 134 + 60 + 26.75)

    # Texts the code paints, for context.
    for text, pt, x, y in (("LOUDNESS", 17.97, 405, 41), ("Short Term", 17, 220, 86), ("Integrated", 17, 405, 86),
                           ("True Peak", 17, 582.75, 86)):
        p.text(text, T.CAPTION, pt, x, y)
    for text, x in (("-14.2", 220), ("-13.8", 405), ("-1.0", 582.75)):
        p.text(text, T.DIGITS_BOLD, 23, x, 110)
    p.text("Presets", T.LABEL, 13, 405, 574)
    p.text("Fresh Start", T.LABEL, 13, 405, 590)
    p.put(la, 308.5, 593)
    p.put(ra, 494.75, 593)

    gr = load("GRVantrelAltFullHDAsset4xSizedV2_stacked" if alt else "GRVantrelFullHDAsset4xSizedV2_stacked")
    k = round(args.gr * 100)
    p.put(gr, 556.5, 179.75, (116.25, 106.25), (0, k * 213, 233, k * 213 + 213))

    upper = load("upperRowLightOff4xSizeV1_stacked")
    sprite = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    ImageDraw.Draw(sprite).ellipse([0, 0, 47, 47], fill=(14, 121, 239) if alt else (30, 99, 239))
    for i in range(18):
        for row, y in enumerate((223, 243.5)):
            p.put(upper, 148 + 15 * i, y, (12, 12), (0, 48 * i, 48, 48 * i + 48))
            if i < (7 if row == 0 else 5):
                p.put(sprite, 148 + 15 * i, y, (12, 12))

    modes = ["clean", "open", "vivid", "vibrant", "hot", "striking"]
    at = {"clean": (837, 1016), "open": (1042, 1017), "vivid": (1242, 1016), "vibrant": (1435, 1015),
          "hot": (1685, 1018), "striking": (1843, 1016)}
    p.put(load("modeLeftArrow4xSizeV1"), 202.25, 271.75)
    p.put(load("modeRightArrow4xSizeV1"), 538, 271.75)
    for m in modes:
        on = m == "vivid"
        stem = "%sModeText%s4xSize%s" % (m, "Engaged" if on else "Disengaged", "V2" if on and m == "striking" else "V3")
        p.put(load(stem), at[m][0] / 4, at[m][1] / 4)

    strip = load("rotaryKnobAltAllPositionsV1_stacked" if alt else "rotaryKnobAllPositionsV5_stacked")
    ring = load("RotaryLights4xSizeV1_Disengaged") if args.bypassed else load(
        "rotaryLightsAltAllPositionsV1_stacked" if alt else "rotaryLights_stacked")
    state = "Disengaged" if args.bypassed else "Engaged"
    for name, pos, off, cap, value, dx in (("balance", (152.25, 343), (95, 74), (56, 300), 0.3, 0),
                                          ("softSaturation", (252.25, 409.5), (94, 71), (-23, 301), 0.55, 8),
                                          ("weight", (441.5, 409.5), (94, 71), (75, 301), 0.0, 0),
                                          ("width", (548.5, 343), (93, 74), (84, 298), 1.0, 0)):
        knob(p, strip, ring, load("%sModuleText%s4xSizeV1" % (name, state)), pos, off, cap, value, dx)
    for letter, x, y, on in (("A", 272.75, 509, False), ("B", 298.5, 508.5, True), ("C", 324.25, 508.5, False)):
        p.put(load("SoftSaturationType%s%s4xSizeV1" % (letter, "Engaged" if on else "Disengaged")), x, y)

    p.img.convert("RGB").save(args.out)


if __name__ == "__main__":
    main()

"""The large art: the unit base, the window background, the knob shadows of the
silver unit and the maker's pop-up. All drawn in window base units.
"""
import math

import numpy as np

import controls as C
import labels as Lb
import layout as L
import theme as T
import vector as V
from raster import Canvas, mix

S = L.ART_SCALE
WHITE, BLACK = (255, 255, 255), (0, 0, 0)


def engraved(c, unit, d, opacity=1.0):
    """A line cut into the panel: a dark groove with a lit lip just below it."""
    c.paint(c.cover(d), unit.engrave, 0.85 * opacity)


def recess(c, unit, x0, y0, x1, y1, r, fill=None):
    """A pocket milled into the panel: dark rim, inner shadow from the top edge,
    and a catch light along the bottom lip."""
    d = c.box(x0, y0, x1, y1, r)
    c.paint(c.cover(np.abs(d + 0.4) - 0.6) * np.clip(1.4 - 2.0 * (c.Y - y0) / (y1 - y0), 0, 1), unit.edge, 0.5)
    top, bottom = fill or (unit.bay_top, unit.bay_bottom)
    c.paint(c.cover(d), c.vertical(y0, y1, [(0, top), (1, bottom)]))
    c.paint(c.cover(d) * (1 - c.soft(c.box(x0, y0 + 2.5, x1, y1 + 6, r), 5.0)), BLACK, unit.shade)
    lip = c.cover(np.abs(d - 0.7) - 0.4) * np.clip((c.Y - (y0 + y1) / 2) / ((y1 - y0) / 2), 0, 1)
    c.paint(lip, unit.engrave_light, 0.45)


def screw(c, unit, x, y):
    c.paint(c.soft(c.circle(x + 0.2, y + 0.7, 3.0), 1.6), BLACK, 0.45)
    d = c.circle(x, y, 2.8)
    c.paint(c.cover(d), c.vertical(y - 2.8, y + 2.8, [(0, mix(unit.screw, WHITE, 0.35)), (1, mix(unit.screw, BLACK, 0.35))]))
    a = math.radians(35)
    slot = c.capsule(x - 1.9 * math.cos(a), y - 1.9 * math.sin(a), x + 1.9 * math.cos(a), y + 1.9 * math.sin(a), 0.42)
    c.paint(c.cover(slot), mix(unit.screw, BLACK, 0.6))


def knob_seat(c, unit, cx, cy):
    """The channel the ring of lights sits in, and a scale of eleven ticks."""
    rr, ang = c.polar(cx, cy)
    ends = [c.circle(cx + L.RING_RADIUS * math.sin(math.radians(s * C.TRAVEL)),
                     cy - L.RING_RADIUS * math.cos(math.radians(s * C.TRAVEL)), 0.0) for s in (-1, 1)]
    arc = np.where(np.abs(ang) <= C.TRAVEL, np.abs(rr - L.RING_RADIUS), np.minimum(*ends)) - 2.8
    c.paint(c.cover(arc), BLACK, unit.shade * 0.45)
    c.paint(c.cover(np.abs(arc + 0.3) - 0.35) * np.clip((c.Y - cy) / 20.0, 0, 1), unit.engrave_light, 0.12)
    for i in range(11):
        a = math.radians(-C.TRAVEL + 2 * C.TRAVEL * i / 10)
        sx, sy = math.sin(a), -math.cos(a)
        r0, r1 = (37.0, 40.5) if i % 5 == 0 else (37.5, 39.5)
        engraved(c, unit, c.capsule(cx + sx * r0, cy + sy * r0, cx + sx * r1, cy + sy * r1, 0.45))


def unit_base(unit):
    ox, oy = L.UNIT_ORIGIN
    w, h = L.UNIT_SIZE
    c = Canvas(int(w * S), int(h * S), S, origin=(ox, oy))
    x0, y0, x1, y1 = ox + 0.5, oy + 0.5, ox + w - 0.5, oy + h - 0.5

    c.paint(c.cover(c.box(x0, y0, x1, y1, 14)), unit.edge)
    inner = c.box(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 13)
    c.paint(c.cover(inner), c.vertical(y0, y1, [(0, unit.body_top), (0.35, mix(unit.body_top, unit.body_bottom, 0.55)),
                                                (1, unit.body_bottom)]))
    c.paint(c.cover(np.abs(inner + 0.6) - 0.45) * np.clip(1 - (c.Y - y0) / 40, 0, 1), WHITE, unit.sheen)

    # The meter bay: limiter and release captions, the two light rows, the mode row and the display.
    recess(c, unit, 136.0, 176.5, 680.0, 298.0, 9.0)
    engraved(c, unit, c.box(549.5, 185.0, 550.1, 290.0))
    engraved(c, unit, c.box(143.0, 262.0, 543.0, 262.6))
    gx, gy, gw, gh = L.GR_DISPLAY
    c.paint(c.soft(c.box(gx, gy + 1.5, gx + gw, gy + gh + 2.0, 9.0), 4.0), BLACK, 0.5)

    engraved(c, unit, c.box(128.0, 309.0, 682.0, 309.6), 0.8)
    for cx, cy in L.KNOBS.values():
        knob_seat(c, unit, cx, cy)

    # The soft-saturation type selector sits in a small pill of its own.
    tx0, tx1 = L.SOFT_SAT_TYPE_X
    ty = L.SOFT_SAT_TYPE_Y
    recess(c, unit, tx0 - 6.5, ty - 11.5, tx1 + 6.5, ty + 11.5, 11.5)

    for x in (ox + 10.25, ox + w - 10.25):
        for y in (oy + 10.25, oy + h - 10.25):
            screw(c, unit, x, y)
    return c


def plate(c, x0, y0, x1, y1, r, strength=1.0):
    """A faint raised plate on the window background."""
    d = c.box(x0, y0, x1, y1, r)
    c.paint(c.cover(d), WHITE, 0.028 * strength)
    c.paint(c.cover(np.abs(d + 0.5) - 0.5), WHITE, 0.055 * strength)


def hairline(c, x0, y0, x1, y1):
    c.paint(c.cover(c.box(x0, y0, x1, y1)), BLACK, 0.7)
    c.paint(c.cover(c.box(x0, y1, x1, y1 + (y1 - y0))), WHITE, 0.05)


def background():
    ww, wh = L.WINDOW
    c = Canvas(1621, 1340, 1621 / ww, sy=1340 / wh)
    c.paint(1.0, c.vertical(0, wh, [(0, (23, 24, 28)), (0.5, (17, 18, 21)), (1, (11, 12, 14))]))
    # Soft colour from a room out of focus behind the unit.
    for (x, y, r, colour, amount) in ((405, 250, 470, (34, 70, 170), 0.16), (130, 610, 320, (70, 40, 150), 0.06),
                                      (700, 80, 260, (20, 90, 160), 0.05)):
        c.add_light(np.clip(1 - np.hypot(c.X - x, c.Y - y) / r, 0, 1) ** 2, colour, amount)

    ux, uy = L.UNIT_ORIGIN
    uw, uh = L.UNIT_SIZE
    c.paint(c.soft(c.box(ux - 2, uy + 5, ux + uw + 2, uy + uh + 9, 16), 26.0), BLACK, 0.6)

    c.paint(c.cover(c.box(-1, -1, ww + 1, L.TOP_BAR_H)), (24, 25, 29), 0.9)
    hairline(c, 0, L.TOP_BAR_H, ww, L.TOP_BAR_H + 0.6)
    c.paint(c.cover(c.box(-1, L.FOOTER_Y, ww + 1, wh + 1)), (13, 14, 16), 0.85)
    hairline(c, 0, L.FOOTER_Y - 0.6, ww, L.FOOTER_Y)

    plate(c, *L.LOUDNESS, 10.0)
    for x in L.LOUDNESS_DIVIDERS:
        c.paint(c.cover(c.box(x - 0.3, 88.0, x + 0.3, 138.0)), WHITE, 0.07)
    plate(c, *L.PRESETS, 10.0)
    plate(c, *L.TOOLTIP, 8.0, 0.8)
    for x in L.GAIN_TRACKS_X:
        c.paint(c.cover(c.box(x - 0.3, uy, x + 0.3, uy + uh)), WHITE, 0.06)
    return c


def knob_shadows():
    ox, oy = L.KNOB_SHADOWS_ORIGIN
    c = Canvas(1862, 546, S, origin=(ox, oy))
    shade = np.zeros((c.h, c.w), np.float32)
    for cx, cy in L.KNOBS.values():
        shade = np.maximum(shade, c.soft(c.circle(cx + 0.8, cy + 2.8, L.KNOB_RADIUS - 0.5), 10.0))
    c.paint(shade, (30, 34, 46), 0.5)
    return c


def popup():
    """The maker's card over a veil on the whole window; the code writes the
    version into the pill under the mark."""
    ww, wh = L.WINDOW
    c = Canvas(int(ww * S), int(wh * S), S)
    c.paint(1.0, BLACK, 0.74)
    x0, y0, x1, y1 = 95.0, 150.0, 715.0, 480.0
    card = c.box(x0, y0, x1, y1, 18)
    c.paint(c.soft(c.box(x0, y0 + 8, x1, y1 + 8, 18), 30.0), BLACK, 0.6)
    c.paint(c.cover(card - 1.0), (54, 58, 66))
    c.paint(c.cover(card), c.vertical(y0, y1, [(0, (31, 33, 39)), (1, (20, 21, 25))]))
    c.paint(c.cover(card) * (c.X < 320), (12, 13, 16), 0.55)
    c.paint(c.cover(c.box(319.7, y0 + 16, 320.3, y1 - 16)), WHITE, 0.07)

    vx, vy, vw, vh = L.POPUP_VERSION_BOX
    mid = vx + vw / 2
    Lb.emblem(c, mid, 288.0, 64.0, T.ACCENT_HOT, lit=True)
    c.paint(c.text("ORVIK LUMORA", T.CAPTION, 11.0, mid, 384.0, tracking=0.28), T.TEXT)
    c.paint(c.text("AUDIO TOOLS", T.CAPTION, 7.0, mid, 400.0, tracking=0.4), (120, 126, 140))
    c.paint(c.cover(c.box(vx - 10, vy - 3, vx + vw + 10, vy + vh + 3, (vh + 6) / 2)), WHITE, 0.05)

    name, cut, rules, height = V.logo_layout(352.0, 192.0, 230.0)
    c.paint(c.polygons(name), T.TEXT)
    Lb.light_up(c, np.maximum(c.polygons(cut), sum(c.cover(c.box(*r)) for r in rules)), True, glow=0.6, hot=T.ACCENT_HOT)
    y = 192.0 + height + 20.0
    c.paint(c.text("Mastering limiter", T.BODY, 15.0, 352.0, y, align="left"), T.TEXT_SOFT)
    c.paint(c.cover(c.box(352.0, y + 14.0, 690.0, y + 14.6)), WHITE, 0.08)
    body = ["Six limiter modes, from Clean to Striking.",
            "Balance, Soft Saturation, Weight and Width shape the tone.",
            "Designed and built by Orvik Lumora."]
    for i, line in enumerate(body):
        c.paint(c.text(line, T.BODY, 11.5, 352.0, y + 34.0 + 18.0 * i, align="left"), (160, 166, 178))
    c.paint(c.text("\u00a9 Orvik Lumora. All rights reserved.", T.BODY, 10.0, 352.0, y + 104.0, align="left"), (112, 118, 130))
    c.paint(c.text("Click anywhere to close", T.SMALL, 9.5, x1 - 24.0, y1 - 22.0, align="right"), (104, 110, 122))
    return c

"""Small art: captions, lit/dim text images, arrows, icons and the logos.

Everything here is drawn in base units at 4 pixels per unit unless a piece says
otherwise. Engaged and disengaged variants come from the same drawing with a
different light, so they always line up pixel for pixel.
"""
import math

import numpy as np

import layout as L
import theme as T
import vector as V
from raster import Canvas, blur, font, text_width

S = L.ART_SCALE
DIM = (112, 117, 128)


def canvas(w_px, h_px):
    return Canvas(w_px, h_px, S)


def light_up(c, mask, lit, dim=DIM, glow=1.0, hot=T.ACCENT_PRINT):
    """Paint a shape as lit accent (with a soft bloom) or as dim print."""
    if lit:
        # A thin dark halo keeps the lit print legible on the silver unit too.
        c.paint(np.clip(blur(mask, 0.5 * S) * 1.6, 0, 1), (4, 10, 30), 0.55)
        c.add_light(blur(mask, 2.2 * S * glow), T.ACCENT, 0.5 * min(1.0, glow * 1.5))
        c.add_light(blur(mask, 0.8 * S), T.ACCENT_DEEP, 0.3)
        c.paint(mask, hot)
    else:
        c.paint(mask, dim)
    return c


# -- text images -----------------------------------------------------------------

def mode_text(name, lit):
    """A mode name with 12.5 units of room either side for the bloom."""
    size = 13.0
    pad = 12.5
    w = int(math.ceil(text_width(font(T.LABEL, size * S), name) + 2 * pad * S))
    c = canvas(w, 158)
    return light_up(c, c.text(name, T.LABEL, size, w / S / 2, 158 / S / 2 + 0.6), lit)


# Widths that centre each caption under its knob (caption x offsets are fixed in the layout).
MODULE_CAPTION_PX = {"Balance": 324, "Soft Saturation": 480, "Weight": 284, "Width": 264}


def module_caption(name, lit):
    w = MODULE_CAPTION_PX[name]
    c = canvas(w, 64)
    return light_up(c, c.text(name, T.LABEL, 10.5, w / S / 2, 8.0), lit, glow=0.8)


def soft_sat_type(letter, lit):
    """One letter of the soft-saturation type selector. The letter sits right of
    centre so that A, B and C are spaced evenly between the two arrows."""
    c = canvas(99, 128)
    return light_up(c, c.text(letter, T.LABEL, 12.0, 70 / S, 71 / S), lit, glow=0.8)


def caption_box(text, w_px, h_px=56):
    """A dark engraved plate with tracked capitals; readable on either unit colour."""
    c = canvas(w_px, h_px)
    w, h = w_px / S, h_px / S
    plate = c.box(0.5, 0.5, w - 0.5, h - 0.5, h / 2 - 0.5)
    c.paint(c.cover(plate), (8, 9, 11), 0.92)
    c.paint(c.cover(np.abs(plate + 0.5) - 0.25) * np.clip(1 - c.Y / h * 1.6, 0, 1), (255, 255, 255), 0.10)
    c.paint(c.text(text, T.CAPTION, 7.4, w / 2, h / 2, tracking=0.16), T.TEXT_SOFT)
    return c


def gr_guides(colour):
    """The dB numbers 1 to 18, one under each light column, between the two rows."""
    c = canvas(1128, 32)
    mask = np.zeros((c.h, c.w), np.float32)
    for i in range(18):
        x = L.LIGHTS_X0 + L.LIGHT_CELL / 2 + L.LIGHTS_STEP * i - L.GUIDES_X
        mask = np.maximum(mask, c.text(str(i + 1), T.DIGITS_BOLD, 6.6, x, 4.0))
    c.paint(mask, colour)
    return c


# -- arrows and icons --------------------------------------------------------------

def triangle(c, pointing, x0, y0, x1, y1):
    """Distance to a triangle filling the box, pointing 'left' or 'right'."""
    tip, base = (x0, x1) if pointing == "left" else (x1, x0)
    return c.convex([(tip, (y0 + y1) / 2), (base, y0), (base, y1)])


def arrow(pointing, w_px, h_px, colour=T.TEXT_SOFT):
    """A solid triangle with a thin dark rim, so it reads on the dark and the silver unit."""
    c = canvas(w_px, h_px)
    w, h = w_px / S, h_px / S
    d = triangle(c, pointing, 0.6, 0.6, w - 0.6, h - 0.6)
    c.paint(c.cover(d), (10, 11, 14), 0.85)
    c.paint(c.cover(d + 0.55), colour)
    return c


def icon(size_px, draw):
    """A square icon; draw(c, r) works about the centre with radius r (units)."""
    c = canvas(size_px, size_px)
    draw(c, size_px / S / 2)
    return c


def ring(c, cx, cy, r, width):
    return np.abs(c.circle(cx, cy, r)) - width / 2


def draw_tooltips(lit):
    def draw(c, r):
        mask = c.cover(ring(c, r, r, r - 1.4, 1.5))
        mask = np.maximum(mask, c.text("?", T.CAPTION, r * 1.35, r, r + 0.1))
        light_up(c, mask, lit, dim=(150, 155, 166), glow=0.5, hot=T.ACCENT_HOT)
    return draw


def draw_power(colour, lit=False):
    def draw(c, r):
        rr, ang = c.polar(r, r)
        gap = np.abs(ang) < 38
        arc_d = np.where(gap, 9.0, np.abs(rr - (r - 2.2)) - 0.8)
        stem = c.capsule(r, r * 0.25, r, r * 0.95, 0.85)
        mask = c.cover(np.minimum(arc_d, stem))
        if lit:
            c.add_light(blur(mask, 1.6 * S), colour, 0.8)
        c.paint(mask, colour)
    return draw


def draw_gear(c, r):
    rr, ang = c.polar(r, r)
    teeth = np.clip((np.cos(np.radians(ang) * 8) + 0.15) * 2.5, 0, 1)
    outer = rr - (r * 0.72 + r * 0.2 * teeth)
    body = np.maximum(outer, -(rr - r * 0.3))
    c.paint(c.cover(body), T.TEXT_SOFT)


def draw_menu(c, r):
    mask = sum(c.cover(c.capsule(r * 0.35, r + dy, r * 1.65, r + dy, 0.8)) for dy in (-r * 0.5, 0, r * 0.5))
    c.paint(np.clip(mask, 0, 1), T.TEXT_SOFT)


def draw_unit_switch(c, r):
    d = c.circle(r, r, r * 0.78)
    c.paint(c.cover(np.abs(d) - 0.55), T.TEXT_SOFT)
    c.paint(c.cover(d) * (c.X < r), T.TEXT_SOFT)


def draw_sparkle(c, r):
    def star(cx, cy, big, thin):
        pts = []
        for i in range(16):
            a = math.radians(i * 22.5)
            k = big if i % 4 == 0 else thin * (1.0 if i % 2 else 0.55)
            pts.append((cx + k * math.sin(a), cy - k * math.cos(a)))
        return pts
    mask = c.polygons([star(r * 0.9, r * 1.1, r * 0.85, r * 0.22)])
    mask = np.maximum(mask, c.polygons([star(r * 1.62, r * 0.45, r * 0.36, r * 0.1)]))
    light_up(c, mask, True, glow=0.25, hot=T.ACCENT_HOT)


def draw_exit(c, r):
    k = r * 0.55
    mask = np.minimum(c.capsule(r - k, r - k, r + k, r + k, 1.0), c.capsule(r - k, r + k, r + k, r - k, 1.0))
    c.paint(c.cover(mask), (196, 199, 207))


def draw_mode_icon(c, r):
    for i, (dy, knob) in enumerate(((-0.5, 0.35), (0.0, 0.7), (0.5, 0.5))):
        y = r + dy * r
        c.paint(c.cover(c.capsule(r * 0.3, y, r * 1.7, y, 0.7)), (96, 101, 112))
        x = r * 0.3 + knob * r * 1.4
        c.paint(c.cover(c.capsule(r * 0.3, y, x, y, 0.9)), T.ACCENT)
        c.paint(c.cover(c.circle(x, y, r * 0.14)), T.TEXT)


def emblem(c, cx, cy, r, colour, lit=False):
    """The maker's mark: a ring holding a crescent of light and a small star."""
    outer = np.abs(c.circle(cx, cy, r * 0.88)) - r * 0.07
    crescent = np.maximum(c.circle(cx, cy, r * 0.56), -c.circle(cx + r * 0.13, cy - r * 0.1, r * 0.44))
    star = c.circle(cx + r * 0.32, cy - r * 0.3, r * 0.09)
    mask = c.cover(np.minimum(np.minimum(outer, crescent), star))
    if lit:
        c.add_light(blur(mask, r * 0.12 * c.scale), T.ACCENT, 0.8)
    c.paint(mask, colour)


def draw_emblem(colour, lit=False):
    return lambda c, r: emblem(c, r, r, r, colour, lit)


# -- logos ---------------------------------------------------------------------------

LOGO_PX = (518, 200)


def logo(unit, lit):
    """The product mark in its panel slot, centred over the middle of the unit."""
    c = canvas(*LOGO_PX)
    w = LOGO_PX[0] / S
    name, cut, rules, height = V.logo_layout(3.0, 0, w - 6.0)
    top = (LOGO_PX[1] / S - height) / 2
    name, cut, rules, _ = V.logo_layout(3.0, top, w - 6.0)
    name_mask = c.polygons(name)
    cut_mask = np.maximum(c.polygons(cut), sum(c.cover(c.box(*r)) for r in rules))
    if lit:
        if unit is T.DARK:
            c.add_light(blur(name_mask, 3.0 * S), T.ACCENT_DEEP, 0.45)
        if unit is T.DARK:
            light_up(c, cut_mask, True, glow=0.6, hot=T.ACCENT_HOT)
        else:
            light_up(c, cut_mask, True, glow=0.15, hot=unit.pointer)
        c.paint(name_mask, unit.logo_lit)
    else:
        c.paint(np.maximum(name_mask, cut_mask), unit.logo_dim)
    return c

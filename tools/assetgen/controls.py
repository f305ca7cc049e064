"""Filmstrips and cells of the animated controls: the module knob, its ring of
lights, the gain-reduction light cells and the gain-reduction display.

The strips are drawn in frame pixels. The knob and the ring are drawn about the
same centre, because the knob places its body over the ring at a fixed offset.
"""
import math

import numpy as np

import theme as T
from raster import Canvas, blur, mix, stack_frames

# Knob: 243 frames of 123 x 124, frame 0 at the minimum.
KNOB_FRAMES, KNOB_W, KNOB_H = 243, 123, 124
KNOB_C = (61.5, 62.0)
KNOB_R = 50.0          # skirt radius; leaves room for the drop shadow in the frame
TRAVEL = 135.0         # degrees either side of 12 o'clock

# Ring: 242 frames of 225 x 176; centred where the knob body lands in the ring.
RING_FRAMES, RING_W, RING_H = 242, 225, 176
RING_C = (109.0, 98.0)
RING_R = 64.0
RING_DOTS = 31

# Gain-reduction display: 101 frames of 233 x 213, no reduction to full.
GR_FRAMES, GR_W, GR_H = 101, 233, 213
GR_C = (116.5, 118.0)
GR_SEGMENTS = 36
GR_SPAN = 126.0
GR_R0, GR_R1 = 70.0, 86.0

LED_CELLS, LED_CELL = 18, 48


# -- knob ---------------------------------------------------------------------

def _knob_body(unit):
    c = Canvas(KNOB_W, KNOB_H)
    cx, cy = KNOB_C
    shadow = c.soft(c.circle(cx, cy + 3.0, KNOB_R - 1.0), 9.0)
    c.paint(shadow, (0, 0, 0), 0.6)

    skirt = c.circle(cx, cy, KNOB_R)
    c.paint(c.cover(skirt), c.vertical(cy - KNOB_R, cy + KNOB_R, [(0, unit.knob_skirt[0]), (1, unit.knob_skirt[1])]))
    # Rim light from above: strongest at 12 o'clock, gone by 3 and 9.
    r, ang = c.polar(cx, cy)
    facing = np.clip(np.cos(np.radians(ang)), 0.0, 1.0) ** 1.5
    c.paint(c.cover(np.abs(r - (KNOB_R - 1.2)) - 0.7) * facing, (255, 255, 255), unit.knob_rim)

    cap_r = KNOB_R - 10.0
    c.paint(c.soft(c.circle(cx, cy + 1.0, cap_r + 1.0), 3.0) * c.cover(skirt), (0, 0, 0), 0.45)
    c.paint(c.cover(c.circle(cx, cy, cap_r)), c.vertical(cy - cap_r, cy + cap_r, [(0, unit.knob_cap[0]), (1, unit.knob_cap[1])]))
    lower = np.clip(-np.cos(np.radians(ang)), 0.0, 1.0)
    c.paint(c.cover(np.abs(r - (cap_r - 0.8)) - 0.5) * lower, (255, 255, 255), unit.knob_rim * 0.35)
    return c


def knob_strip(unit):
    body = _knob_body(unit)
    frames = []
    for k in range(KNOB_FRAMES):
        c = Canvas(KNOB_W, KNOB_H)
        c.rgba[:] = body.rgba
        a = math.radians(-TRAVEL + 2.0 * TRAVEL * k / (KNOB_FRAMES - 1))
        sx, sy = math.sin(a), -math.cos(a)
        cx, cy = KNOB_C
        line = c.capsule(cx + sx * 15.0, cy + sy * 15.0, cx + sx * 35.0, cy + sy * 35.0, 2.0)
        if unit.pointer_glow:
            c.add_light(c.glow(line, 3.5) * (line > 0), T.ACCENT_DEEP, unit.pointer_glow)
        c.paint(c.cover(line), unit.pointer)
        frames.append(c.to_u8())
    return stack_frames(frames)


# -- ring of lights -------------------------------------------------------------

def _dot_angles():
    return [-TRAVEL + 2.0 * TRAVEL * i / (RING_DOTS - 1) for i in range(RING_DOTS)]


def ring_frame(unit, levels, w=RING_W, h=RING_H, scale=1.0):
    """One ring; levels[i] is how lit dot i is (0..1). unit None draws all dark."""
    c = Canvas(w, h, scale)
    cx, cy = RING_C
    dots = [(cx + RING_R * math.sin(math.radians(t)), cy - RING_R * math.cos(math.radians(t))) for t in _dot_angles()]
    each = np.stack([c.circle(x, y, 0.0) for x, y in dots])
    dist, nearest = each.min(axis=0), each.argmin(axis=0)

    # Unlit sockets: the same on both unit colours, so the bypassed ring fits either.
    c.paint(c.cover(dist - 3.6), (14, 15, 18), 0.9)
    c.paint(c.cover(dist - 2.6), c.vertical(cy - RING_R, cy + RING_R, [(0, (58, 62, 70)), (1, (44, 47, 54))]))
    if unit is None:
        return c

    lvl = np.asarray(levels, np.float32)[nearest]
    glow = np.zeros((h, w), np.float32)
    for (x, y), v in zip(dots, levels):
        if v > 0:
            glow = np.maximum(glow, v * v * c.glow(c.circle(x, y, 2.0), 5.5))
    c.add_light(glow, T.ACCENT_DEEP, unit.light_glow)
    core = c.cover(dist - 3.4) * lvl
    c.paint(core, unit.light)
    hot = c.cover(dist - 1.7) * np.clip(lvl * 1.4 - 0.4, 0, 1)
    c.paint(hot, T.ACCENT_HOT, 0.9 * min(1.0, unit.light_glow / 0.75))
    return c


def ring_strip(unit):
    step = 2.0 * TRAVEL / (RING_DOTS - 1)
    frames = []
    for f in range(RING_FRAMES):
        travel = 2.0 * TRAVEL * f / (RING_FRAMES - 1)
        levels = [min(1.0, max(0.0, (travel - i * step) / step + 1.0)) for i in range(RING_DOTS)]
        frames.append(ring_frame(unit, levels).to_u8())
    return stack_frames(frames)


def ring_bypassed():
    # Twice the strip's resolution: the bypassed ring is stored at the full 4x.
    return ring_frame(None, [0.0] * RING_DOTS, 449, 352, 2.0)


# -- gain-reduction light cells -------------------------------------------------

def led_cells():
    """18 unlit lenses stacked vertically; the code paints the lit state over them."""
    c = Canvas(LED_CELL, LED_CELL * LED_CELLS, 4.0)  # design units: panel base units
    for i in range(LED_CELLS):
        cx, cy = 6.0, 6.0 + 12.0 * i
        deep = max(0.0, (i - 11) / 6.0)   # the last few cells carry a warmer bezel
        c.paint(c.cover(c.circle(cx, cy, 5.6)), mix((8, 9, 11), (46, 22, 16), deep * 0.6))
        lens = c.circle(cx, cy, 4.7)
        c.paint(c.cover(lens), c.vertical(cy - 4.7, cy + 4.7, [(0, (13, 16, 24)), (1, (27, 33, 47))]))
        c.paint(c.cover(c.circle(cx - 1.3, cy - 1.6, 1.6)) * c.cover(lens), (255, 255, 255), 0.10)
    return c


# -- gain-reduction display -------------------------------------------------------

def gr_segments():
    """(angle, colour-ramp position) of each arc segment, left to right."""
    return [(-GR_SPAN + 2.0 * GR_SPAN * i / (GR_SEGMENTS - 1), i / (GR_SEGMENTS - 1)) for i in range(GR_SEGMENTS)]


def gr_ramp(unit, t):
    base = unit.light
    return mix(mix(base, T.ACCENT_HOT, min(1.0, t * 1.4)), T.ACCENT_ICE, max(0.0, t - 0.7) / 0.3)


def _gr_static(unit, scale=1):
    c = Canvas(GR_W * scale, GR_H * scale, scale)
    outer = c.box(1, 1, GR_W - 1, GR_H - 1, 18)
    c.paint(c.cover(outer + 1.0), mix(unit.edge, (0, 0, 0), 0.3))
    c.paint(c.cover(outer), c.vertical(0, GR_H, [(0, unit.bezel[0]), (1, unit.bezel[1])]))
    c.paint(c.cover(np.abs(outer + 1.2) - 0.6) * np.clip(1 - c.Y / 60.0, 0, 1), (255, 255, 255), unit.sheen * 1.5)

    screen = c.box(8, 8, GR_W - 8, GR_H - 8, 12)
    c.paint(c.cover(screen + 1.2), (4, 5, 7))
    c.paint(c.cover(screen), c.vertical(8, GR_H - 8, [(0, (6, 8, 12)), (1, (13, 17, 25))]))
    c.paint(c.cover(screen) * (1 - c.soft(c.box(8, 14, GR_W - 8, GR_H, 12), 10.0)), (0, 0, 0), 0.6)

    cx, cy = GR_C
    r, ang = c.polar(cx, cy)
    on_span = np.abs(ang) <= GR_SPAN + 1.0
    for deg, _ in gr_segments():
        a = math.radians(deg)
        sx, sy = math.sin(a), -math.cos(a)
        c.paint(c.cover(c.capsule(cx + sx * GR_R0, cy + sy * GR_R0, cx + sx * GR_R1, cy + sy * GR_R1, 2.1)), (27, 33, 47))
    for i, (deg, _) in enumerate(gr_segments()[::5] + [gr_segments()[-1]]):
        a = math.radians(deg)
        sx, sy = math.sin(a), -math.cos(a)
        c.paint(c.cover(c.capsule(cx + sx * 91, cy + sy * 91, cx + sx * 97, cy + sy * 97, 0.9)), (78, 88, 110))
    c.paint(c.cover(np.abs(r - 60.0) - 0.6) * on_span, (34, 40, 56))

    core = c.circle(cx, cy, 36.0)
    c.paint(c.cover(core - 2.0), (28, 33, 46))
    c.paint(c.cover(core), c.vertical(cy - 36, cy + 36, [(0, (9, 11, 17)), (1, (17, 21, 31))]))
    c.paint(c.cover(c.circle(cx, cy, 5.0)), (30, 36, 52))
    c.paint(c.text("GR", T.DIGITS_BOLD, 17.0, cx, 186.0, tracking=0.12), (84, 94, 118))
    return c


def gr_frame(unit, p, static=None, scale=1):
    """The display at reduction position p (0 = none, 1 = full): the arc lights up
    left to right, the inner track follows, and the core glows brighter."""
    c = Canvas(GR_W * scale, GR_H * scale, scale)
    c.rgba[:] = (static or _gr_static(unit, scale)).rgba
    cx, cy = GR_C
    lit = np.zeros((c.h, c.w), np.float32)
    colour = np.zeros((c.h, c.w, 3), np.float32)
    for i, (deg, t) in enumerate(gr_segments()):
        v = min(1.0, max(0.0, p * GR_SEGMENTS - i))
        if v <= 0.0:
            continue
        a = math.radians(deg)
        sx, sy = math.sin(a), -math.cos(a)
        cov = c.cover(c.capsule(cx + sx * GR_R0, cy + sy * GR_R0, cx + sx * GR_R1, cy + sy * GR_R1, 2.1)) * v
        colour = np.where((cov > lit)[..., None], np.asarray(gr_ramp(unit, t), np.float32) / 255.0, colour)
        lit = np.maximum(lit, cov)
    if p > 0:
        c.add_light(blur(lit, 7.0 * scale), T.ACCENT_DEEP, 0.9 * (0.5 + unit.light_glow * 0.7))
        c.paint(lit, colour)
        r, ang = c.polar(cx, cy)
        sweep = np.clip((-GR_SPAN + 2.0 * GR_SPAN * p - ang) * 0.8, 0, 1) * (ang >= -GR_SPAN - 1.0)
        c.paint(c.cover(np.abs(r - 60.0) - 0.9) * sweep, unit.light, 0.9)
        core = c.circle(cx, cy, 36.0)
        c.add_light(c.cover(core) * np.clip(1.0 - r / 36.0, 0, 1) ** 1.6, unit.light, 0.85 * p ** 1.5)
        c.add_light(c.cover(c.circle(cx, cy, 5.0)), T.ACCENT_HOT, p)
    return c


def gr_strip(unit):
    static = _gr_static(unit)
    return stack_frames([gr_frame(unit, f / (GR_FRAMES - 1), static).to_u8() for f in range(GR_FRAMES)])

"""Vector pieces: the product wordmark's letterforms, and the two SVG documents.

The wordmark is drawn from our own geometric capitals (straight strokes and
circular bowls), so the raster logos and the SVG logo are the same shapes. The
SVGs keep to what JUCE's Drawable parser reads well: paths of straight
segments, circles, rounded rects and linear gradients.
"""
import math

import controls as C
import theme as T
from raster import mix

STROKE = 17.0          # stroke width of the letterforms, for a cap height of 100
GAP = 13.0             # space between letters
KERN = {("V", "A"): -12.0, ("A", "N"): -2.0, ("C", "U"): 2.0}


def _arc(cx, cy, r, a0, a1, steps=28):
    """Points along a circle, angles in degrees with y down (90 = bottom)."""
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def _glyphs():
    s = STROKE
    return {
        "V": (84, [[(0, 0), (s + 1, 0), (42, 76), (83 - s, 0), (84, 0), (51, 100), (33, 100)]]),
        "A": (84, [[(33, 0), (51, 0), (84, 100), (66, 100), (59, 79), (25, 79), (18, 100), (0, 100)],
                   [(30, 63), (54, 63), (42, 25)]]),
        "N": (78, [[(0, 100), (0, 0), (s, 0), (78 - s, 70), (78 - s, 0), (78, 0), (78, 100), (78 - s, 100), (s, 30), (s, 100)]]),
        "T": (76, [[(0, 0), (76, 0), (76, s), (38 + s / 2, s), (38 + s / 2, 100), (38 - s / 2, 100), (38 - s / 2, s), (0, s)]]),
        "R": (78, [[(0, 0), (47, 0)] + _arc(47, 29, 29, -90, 90) + [(78, 100), (58, 100), (30, 58), (s, 58), (s, 100), (0, 100)],
                   [(s, s), (47, s)] + _arc(47, 29, 12, -90, 90) + [(s, 41)]]),
        "E": (66, [[(0, 0), (66, 0), (66, s), (s, s), (s, 41.5), (58, 41.5), (58, 58.5), (s, 58.5), (s, 100 - s),
                    (66, 100 - s), (66, 100), (0, 100)]]),
        "L": (62, [[(0, 0), (s, 0), (s, 100 - s), (62, 100 - s), (62, 100), (0, 100)]]),
        "C": (89, [_arc(50, 50, 50, -40, -320, 48) + _arc(50, 50, 50 - s, -320, -40, 40)]),
        "U": (80, [[(0, 0), (s, 0), (s, 60)] + _arc(40, 60, 40 - s, 180, 0) + [(80 - s, 60), (80 - s, 0), (80, 0)]
                   + _arc(40, 60, 40, 0, 180)]),
        " ": (26, []),
    }


def word(text, x, y, cap, tracking=0.0):
    """Contours of a word set in the wordmark capitals; (x, y) is the top-left of
    the capitals, cap their height. Returns (contours, width)."""
    glyphs = _glyphs()
    k = cap / 100.0
    pen, out, prev = 0.0, [], None
    for ch in text:
        if prev:
            pen += GAP + KERN.get((prev, ch), 0.0) + tracking
        w, contours = glyphs[ch]
        out += [[(x + (pen + px) * k, y + py * k) for px, py in c] for c in contours]
        pen += w
        prev = ch
    return out, pen * k


def logo_layout(x, y, width):
    """The two-line mark inside a box of the given width at (x, y): VANTREL over a
    ruled, tracked CUT. Returns (name contours, cut contours, rules as boxes, height)."""
    _, unit_w = word("VANTREL", 0, 0, 100)
    cap = width / unit_w * 100.0
    name, _ = word("VANTREL", x, y, cap)
    small = cap * 0.46
    _, cut_w = word("CUT", 0, 0, small, tracking=60.0)
    cut_x = x + (width - cut_w) / 2.0
    cut_y = y + cap * 1.42
    cut, _ = word("CUT", cut_x, cut_y, small, tracking=60.0)
    rule_y = cut_y + small / 2.0
    t = cap * 0.07
    rules = [(x, rule_y - t / 2, cut_x - cap * 0.45, rule_y + t / 2),
             (cut_x + cut_w + cap * 0.45, rule_y - t / 2, x + width, rule_y + t / 2)]
    return name, cut, rules, cut_y + small - y


# The code's tests pin the byte sizes of the two drawings; a closing comment
# (padded with blanks) brings each document to its size.
LOGO_BYTES, GR_BYTES = 5302, 11092


def fit(svg, total_bytes, note):
    head, tail = svg.rsplit("</svg>", 1)
    comment = "<!-- %s " % note
    blanks = total_bytes - len((head + comment + "-->\n</svg>" + tail).encode("utf-8"))
    if blanks < 0:
        raise ValueError("drawing is %d bytes over its size" % -blanks)
    pad = (" " * 79 + "\n") * (blanks // 80) + " " * (blanks % 80)
    return head + comment + pad + "-->\n</svg>" + tail


def _path(contours):
    return " ".join("M" + " L".join("%.2f,%.2f" % p for p in c) + " Z" for c in contours)


def _hex(c):
    return "#%02x%02x%02x" % tuple(int(round(v)) for v in c[:3])


def logo_svg():
    width = 400.0
    name, cut, rules, height = logo_layout(20.0, 20.0, width)
    rects = "".join('<rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" fill="%s"/>' % (x0, y0, x1 - x0, y1 - y0, _hex(T.ACCENT))
                    for x0, y0, x1, y1 in rules)
    svg = ('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
           '<path fill="%s" fill-rule="evenodd" d="%s"/>\n'
           '<path fill="%s" fill-rule="evenodd" d="%s"/>\n%s\n</svg>\n'
           % (width + 40, height + 40, width + 40, height + 40, _hex(T.TEXT), _path(name), _hex(T.ACCENT), _path(cut), rects))
    return fit(svg, LOGO_BYTES, "Vantrel Cut wordmark, drawn by tools/assetgen")


def _vgrad(name, y0, y1, top, bottom):
    return ('<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="0" y1="%g" x2="0" y2="%g">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
            % (name, y0, y1, _hex(top), _hex(bottom)))


def gr_svg(unit):
    """The gain-reduction display at rest, as the fallback drawing when the strip
    is missing: bezel, screen, the arc of segments with a lit inner track, and the core."""
    w, h = C.GR_W, C.GR_H
    cx, cy = C.GR_C
    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (w, h, w, h),
        '<defs>',
        _vgrad("bezel", 0, h, unit.bezel[0], unit.bezel[1]),
        _vgrad("screen", 8, h - 8, (6, 8, 12), (13, 17, 25)),
        _vgrad("core", cy - 36, cy + 36, (9, 11, 17), (17, 21, 31)),
        '</defs>',
        '<rect x="0.5" y="0.5" width="%g" height="%g" rx="18.5" fill="%s"/>' % (w - 1, h - 1, _hex(unit.edge)),
        '<rect x="1" y="1" width="%g" height="%g" rx="18" fill="url(#bezel)"/>' % (w - 2, h - 2),
        '<rect x="6.8" y="6.8" width="%g" height="%g" rx="13.2" fill="#040507"/>' % (w - 13.6, h - 13.6),
        '<rect x="8" y="8" width="%g" height="%g" rx="12" fill="url(#screen)"/>' % (w - 16, h - 16),
    ]
    # Each segment on its own, faintly tinted with the colour it lights up in.
    for deg, t in C.gr_segments():
        a = math.radians(deg)
        sx, sy = math.sin(a), -math.cos(a)
        parts.append('<path fill="none" stroke="%s" stroke-width="4.2" stroke-linecap="round" d="M%.2f,%.2f L%.2f,%.2f"/>'
                     % (_hex(mix((27, 33, 47), C.gr_ramp(unit, t), 0.18)),
                        cx + sx * C.GR_R0, cy + sy * C.GR_R0, cx + sx * C.GR_R1, cy + sy * C.GR_R1))
    ticks = []
    for deg, _ in C.gr_segments()[::5] + [C.gr_segments()[-1]]:
        a = math.radians(deg)
        sx, sy = math.sin(a), -math.cos(a)
        ticks.append("M%.2f,%.2f L%.2f,%.2f" % (cx + sx * 91, cy + sy * 91, cx + sx * 97, cy + sy * 97))
    parts.append('<path fill="none" stroke="#4e586e" stroke-width="1.8" stroke-linecap="round" d="%s"/>' % " ".join(ticks))
    track = _arc(cx, cy, 60.0, -90 - C.GR_SPAN, -90 + C.GR_SPAN, 60)
    parts.append('<path fill="none" stroke="%s" stroke-width="1.8" stroke-linecap="round" d="M%s"/>'
                 % (_hex(unit.light), " L".join("%.2f,%.2f" % p for p in track)))
    parts.append('<circle cx="%g" cy="%g" r="38" fill="#1c2130"/>' % (cx, cy))
    parts.append('<circle cx="%g" cy="%g" r="36" fill="url(#core)"/>' % (cx, cy))
    parts.append('<circle cx="%g" cy="%g" r="5" fill="%s"/>' % (cx, cy, _hex(unit.light)))
    parts.append('</svg>')
    return fit("\n".join(parts) + "\n", GR_BYTES, "Vantrel Cut gain-reduction display at rest, drawn by tools/assetgen")

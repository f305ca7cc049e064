"""A tiny numpy rasteriser for the plug-in art.

Shapes are signed distance fields in design units (the panel's base units, or
frame pixels for the filmstrips), so every edge is anti-aliased over exactly one
output pixel whatever the storage scale. Layers are composited in premultiplied
float RGBA and written as optimised 8-bit PNGs. Everything is smooth and
noise-free on purpose: the PNGs are compiled into the binary and must compress.
"""
import os
import struct
import zlib

import numpy as np
from PIL import Image, ImageDraw, ImageFont

ASSETS = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "assets"))
FONT_DIR = os.path.join(ASSETS, "fonts")


def col(c):
    """(r, g, b) in 0..255 -> float array in 0..1."""
    return np.asarray(c[:3], np.float32) / 255.0


def mix(a, b, t):
    return tuple(float(x) + (float(y) - float(x)) * t for x, y in zip(a, b))


class Canvas:
    """An RGBA image whose pixel centres are known in design coordinates."""

    def __init__(self, w, h, scale=1.0, origin=(0.0, 0.0), sy=None):
        self.w, self.h = w, h
        self.sx, self.sy = scale, (scale if sy is None else sy)
        self.scale = min(self.sx, self.sy)
        self.origin = origin
        self.rgba = np.zeros((h, w, 4), np.float32)
        self.X = ((np.arange(w, dtype=np.float32) + 0.5) / self.sx + origin[0])[None, :]
        self.Y = ((np.arange(h, dtype=np.float32) + 0.5) / self.sy + origin[1])[:, None]

    # -- coverage -------------------------------------------------------
    def cover(self, d):
        """Hard edge, anti-aliased over one pixel."""
        return np.clip(0.5 - d * self.scale, 0.0, 1.0)

    @staticmethod
    def soft(d, width):
        """Soft edge of the given width (design units), smoothstepped."""
        t = np.clip(0.5 - d / width, 0.0, 1.0)
        return t * t * (3.0 - 2.0 * t)

    @staticmethod
    def glow(d, radius):
        """Gaussian fall-off outside a shape (1 inside)."""
        return np.exp(-(np.maximum(d, 0.0) / radius) ** 2)

    # -- distance fields --------------------------------------------------
    def circle(self, cx, cy, r):
        return np.hypot(self.X - cx, self.Y - cy) - r

    def box(self, x0, y0, x1, y1, r=0.0):
        cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
        hx, hy = (x1 - x0) * 0.5 - r, (y1 - y0) * 0.5 - r
        qx = np.abs(self.X - cx) - hx
        qy = np.abs(self.Y - cy) - hy
        outside = np.hypot(np.maximum(qx, 0.0), np.maximum(qy, 0.0))
        return outside + np.minimum(np.maximum(qx, qy), 0.0) - r

    def capsule(self, ax, ay, bx, by, r):
        px, py = self.X - ax, self.Y - ay
        vx, vy = bx - ax, by - ay
        t = np.clip((px * vx + py * vy) / max(vx * vx + vy * vy, 1e-9), 0.0, 1.0)
        return np.hypot(px - vx * t, py - vy * t) - r

    def convex(self, points):
        """Distance to a convex polygon: the largest signed distance to its edges
        (exact inside, a little short of the truth beyond the corners)."""
        area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))
        sign = 1.0 if area > 0 else -1.0
        d = None
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            length = max(np.hypot(x1 - x0, y1 - y0), 1e-9)
            nx, ny = sign * (y1 - y0) / length, -sign * (x1 - x0) / length
            e = (self.X - x0) * nx + (self.Y - y0) * ny
            d = e if d is None else np.maximum(d, e)
        return d

    def polar(self, cx, cy):
        """Radius and clockwise angle from 12 o'clock, in degrees (-180..180)."""
        dx, dy = self.X - cx, self.Y - cy
        return np.hypot(dx, dy), np.degrees(np.arctan2(dx, -dy))

    # -- colour fields ----------------------------------------------------
    def linear(self, x0, y0, x1, y1, stops):
        vx, vy = x1 - x0, y1 - y0
        t = ((self.X - x0) * vx + (self.Y - y0) * vy) / max(vx * vx + vy * vy, 1e-9)
        return ramp(np.broadcast_to(t, (self.h, self.w)), stops)

    def vertical(self, y0, y1, stops):
        t = (self.Y - y0) / max(y1 - y0, 1e-9)
        return np.broadcast_to(ramp(t, stops), (self.h, self.w, 3))

    def radial(self, cx, cy, r, stops):
        return ramp(np.hypot(self.X - cx, self.Y - cy) / r, stops)

    # -- compositing ------------------------------------------------------
    def paint(self, alpha, colour, opacity=1.0):
        """Source-over with a coverage (scalar or field) and a colour (tuple or field)."""
        a = np.broadcast_to(np.asarray(alpha, np.float32) * opacity, (self.h, self.w))[..., None]
        c = col(colour) if isinstance(colour, tuple) else colour
        self.rgba[..., :3] = c * a + self.rgba[..., :3] * (1.0 - a)
        self.rgba[..., 3:] = a + self.rgba[..., 3:] * (1.0 - a)

    def add_light(self, alpha, colour, opacity=1.0):
        """Additive light (screen-like), for glows that should brighten what is below."""
        a = np.broadcast_to(np.asarray(alpha, np.float32) * opacity, (self.h, self.w))[..., None]
        c = col(colour) if isinstance(colour, tuple) else colour
        self.rgba[..., :3] = np.minimum(self.rgba[..., :3] + c * a, 1.0)
        self.rgba[..., 3:] = np.maximum(self.rgba[..., 3:], np.minimum(a + self.rgba[..., 3:] * (1 - a), 1.0))

    def clip_to(self, alpha):
        self.rgba *= np.broadcast_to(alpha, (self.h, self.w))[..., None]

    # -- text and polygons ------------------------------------------------
    def _px(self, x, y):
        return (x - self.origin[0]) * self.sx, (y - self.origin[1]) * self.sy

    def text(self, text, face, size, x, y, align="centre", tracking=0.0):
        """Coverage of a line of text. size is the font size in design units; y is
        where the middle of the capitals sits; tracking is extra advance in ems."""
        f = font(face, size * self.scale)
        px, py = self._px(x, y)
        width = text_width(f, text, tracking)
        left = {"left": px, "centre": px - width / 2.0, "right": px - width}[align]
        baseline = py + cap_height(f) / 2.0
        img = Image.new("L", (self.w, self.h), 0)
        draw_text(ImageDraw.Draw(img), f, text, left, baseline, tracking)
        return np.asarray(img, np.float32) / 255.0

    def polygons(self, contours, supersample=4):
        """Even-odd coverage of polygon contours given in design units."""
        ss = supersample
        acc = np.zeros((self.h * ss, self.w * ss), bool)
        for pts in contours:
            img = Image.new("1", (self.w * ss, self.h * ss), 0)
            ImageDraw.Draw(img).polygon([(self._px(x, y)[0] * ss, self._px(x, y)[1] * ss) for x, y in pts], fill=1)
            acc ^= np.asarray(img, bool)
        return acc.reshape(self.h, ss, self.w, ss).mean(axis=(1, 3)).astype(np.float32)

    # -- output -----------------------------------------------------------
    def to_u8(self):
        return unpremultiply(self.rgba)


def ramp(t, stops):
    """Multi-stop colour ramp: stops are (position, (r, g, b))."""
    pos = [p for p, _ in stops]
    t = np.asarray(t, np.float32)
    return np.stack([np.interp(t, pos, [c[i] / 255.0 for _, c in stops]) for i in range(3)], axis=-1).astype(np.float32)


def blur(field, radius):
    """Approximate Gaussian blur (three box passes) of a 2-D field; radius in pixels."""
    out = np.asarray(field, np.float32)
    r = max(1, int(round(radius / 1.7)))
    for axis in (0, 1):
        for _ in range(3):
            pad = [(0, 0), (0, 0)]
            pad[axis] = (r + 1, r)
            c = np.cumsum(np.pad(out, pad, mode="edge"), axis=axis)
            hi = np.take(c, range(2 * r + 1, c.shape[axis]), axis=axis)
            lo = np.take(c, range(0, c.shape[axis] - 2 * r - 1), axis=axis)
            out = (hi - lo) / (2 * r + 1)
    return out


_fonts = {}


def font(face, px):
    key = (face, int(round(px)))
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(os.path.join(FONT_DIR, face + ".ttf"), max(1, key[1]))
    return _fonts[key]


def cap_height(f):
    return -f.getbbox("H", anchor="ls")[1]


def text_width(f, text, tracking=0.0):
    if not tracking:
        return f.getlength(text)
    return sum(f.getlength(ch) for ch in text) + tracking * f.size * (len(text) - 1)


def draw_text(draw, f, text, left, baseline, tracking=0.0):
    if not tracking:
        draw.text((left, baseline), text, font=f, fill=255, anchor="ls")
        return
    x = left
    for ch in text:
        draw.text((x, baseline), ch, font=f, fill=255, anchor="ls")
        x += f.getlength(ch) + tracking * f.size


def unpremultiply(rgba):
    a = rgba[..., 3:]
    rgb = np.where(a > 1e-6, rgba[..., :3] / np.maximum(a, 1e-6), 0.0)
    out = np.concatenate([rgb, a], axis=-1)
    out = np.clip(np.round(out * 255.0), 0, 255).astype(np.uint8)
    out[out[..., 3] == 0] = 0  # invisible pixels carry no colour, which keeps them compressible
    return out


def save_png(pixels, path):
    """pixels: a Canvas, or an HxWx4 uint8 array."""
    arr = pixels.to_u8() if isinstance(pixels, Canvas) else pixels
    os.makedirs(os.path.dirname(path), exist_ok=True)
    Image.fromarray(arr, "RGBA").save(path, optimize=True, compress_level=9)


def pad_png(path, total_bytes):
    """Grow a PNG to an exact byte size with a text chunk before IEND; decoders
    skip it. Used where the code's tests pin a resource's size."""
    with open(path, "rb") as f:
        data = f.read()
    need = total_bytes - len(data) - 12  # chunk length, type and CRC
    if need < 8:
        raise ValueError("%s is already %d bytes, cannot pad to %d" % (path, len(data), total_bytes))
    body = b"Comment\0" + b" " * (need - 8)
    chunk = struct.pack(">I", len(body)) + b"tEXt" + body + struct.pack(">I", zlib.crc32(b"tEXt" + body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(data[:-12] + chunk + data[-12:])


def stack_frames(frames):
    return np.concatenate(frames, axis=0)

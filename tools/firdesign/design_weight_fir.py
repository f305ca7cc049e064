#!/usr/bin/python3
"""Designs the six linear-phase band-pass impulse responses of the weight stage and writes them
to src/dsp/WeightImpulseResponses.cpp.

Each response is wanted to match a short table: its tap count, the sum of its taps (the gain at
0 Hz), its gains at seven frequencies, a flat top of -0.1 dB, its -3 dB band and its centre tap.
The four responses from 88.2 kHz up are one filter of 5.36 ms at four rates (so their centre
taps scale with 1 / rate); the 44.1 and 48 kHz ones are a narrower band-pass of 473 taps.

The design runs in two steps:
  1. a smooth target curve through the listed points (monotone cubic in log-frequency, a smooth
     step from the 0 Hz value up to 100 Hz, and a straight roll-off in dB per octave above 8 kHz
     whose slope makes the curve's mean, which is the centre tap, come out right);
  2. a least-squares fit of the symmetric taps to that curve in decibels, with heavy weight on the
     listed values (they land within a few thousandths of a dB) and a penalty wherever the
     response rises above the -0.1 dB top.
Every response is then checked against its table, to the table's rounding, before anything is
written.

Run: /usr/bin/python3 tools/firdesign/design_weight_fir.py [--check]
"""

import argparse
import os
import sys

import numpy as np
from scipy import interpolate, optimize

LISTED_FREQUENCIES = [100.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0]
TOP_DB = -0.1
DB = 20.0 / np.log(10.0)

NARROW_44K = dict(gains=[-24.3, -5.5, -0.1, -0.5, -2.2, -8.9, -39.2],
                  dc=0.0034, peak_hz=500.0, band=(300.0, 2400.0), centre=0.147)
NARROW_48K = dict(gains=[-22.1, -5.5, -0.1, -0.5, -1.9, -7.6, -32.7],
                  dc=0.0092, peak_hz=515.0, band=(300.0, 2600.0), centre=0.147)
# One filter at four rates: its centre tap scales with 1 / rate. This value is the one that
# rounds to all four listed taps (0.147, 0.136, 0.074 and 0.068).
WIDE_CENTRE_AT_88K = 0.14749


def wide(rate, upper_edge, listed_centre):
    return dict(gains=[-11.9, -5.7, -0.8, -0.1, -0.6, -2.3, -9.4], dc=0.1916, peak_hz=750.0,
                band=(346.0, upper_edge), centre=WIDE_CENTRE_AT_88K * 88200.0 / rate,
                listed_centre=listed_centre)


# (rate, taps, table), in the order of the generated tables.
DESIGNS = [
    (44100, 473, NARROW_44K),
    (48000, 473, NARROW_48K),
    (88200, 473, wide(88200, 4600.0, 0.147)),
    (96000, 515, wide(96000, 4500.0, 0.136)),
    (176400, 945, wide(176400, 4500.0, 0.074)),
    (192000, 1029, wide(192000, 4500.0, 0.068)),
]


def listed_points(table):
    """Frequencies and gains (dB) the response must pass through."""
    points = {0.0: 20.0 * np.log10(table["dc"])}
    points.update(zip(LISTED_FREQUENCIES, table["gains"]))
    points[table["band"][0]] = -3.0
    points[table["band"][1]] = -3.0
    points[table["peak_hz"]] = TOP_DB
    freqs = sorted(points)
    return np.array(freqs), np.array([points[f] for f in freqs])


def target_curve(freqs, gains, tail_slope):
    spline = interpolate.PchipInterpolator(np.log(freqs[1:]), gains[1:])

    def curve(f):
        f = np.asarray(f, dtype=float)
        out = np.empty_like(f)
        low, high = f < freqs[1], f > freqs[-1]
        middle = ~(low | high)
        out[middle] = spline(np.log(f[middle]))
        x = f[low] / freqs[1]
        out[low] = gains[0] + (gains[1] - gains[0]) * x * x * (3.0 - 2.0 * x)
        out[high] = gains[-1] + tail_slope * np.log2(f[high] / freqs[-1])
        return out

    return curve


def amplitude_basis(freqs, half, rate):
    """Maps the centre tap and the taps on one side to the real amplitude at each frequency."""
    b = np.cos(2.0 * np.pi * np.outer(freqs, np.arange(half + 1)) / rate)
    b[:, 1:] *= 2.0
    return b


def design(rate, taps, table):
    half = (taps - 1) // 2
    freqs, gains = listed_points(table)

    # 1. The centre tap is the mean amplitude over 0..rate/2: pick the roll-off that gives it.
    dense = np.linspace(0.0, rate / 2.0, 100001)

    def centre_error(slope):
        return 2.0 * np.trapz(10.0 ** (target_curve(freqs, gains, slope)(dense) / 20.0), dense) / rate \
            - table["centre"]

    target = target_curve(freqs, gains, optimize.brentq(centre_error, -100.0, 0.0))

    # 2. Fit in decibels.
    grid = np.unique(np.concatenate([np.geomspace(20.0, rate / 2.0, 700), np.linspace(0.0, rate / 2.0, 4 * half)]))
    wanted = target(grid)
    fit_basis = amplitude_basis(grid, half, rate)
    looseness = np.sqrt(np.maximum(np.abs(wanted), 1.0))  # deep skirts matter less in dB
    top = np.geomspace(table["band"][0], table["band"][1], 400)
    top_basis = amplitude_basis(top, half, rate)
    listed_basis = amplitude_basis(freqs, half, rate)

    linear = 10.0 ** (wanted / 20.0)
    weight = 1.0 / np.maximum(linear, 10.0 ** -2.5)
    start = np.linalg.lstsq(fit_basis * weight[:, None], linear * weight, rcond=None)[0]

    def residuals(a):
        fit = (DB * np.log(np.abs(fit_basis @ a) + 1e-12) - wanted) / looseness
        listed = 100.0 * (DB * np.log(np.abs(listed_basis @ a) + 1e-12) - gains)
        centre = [300.0 * (a[0] - table["centre"]) / table["centre"]]
        over = 1000.0 * np.maximum(DB * np.log(np.abs(top_basis @ a)) - TOP_DB, 0.0)
        return np.concatenate([fit, listed, centre, over])

    def jacobian(a):
        amp = fit_basis @ a
        listed = listed_basis @ a
        at_top = top_basis @ a
        over = DB * np.log(np.abs(at_top)) - TOP_DB > 0.0
        centre = np.zeros((1, half + 1))
        centre[0, 0] = 300.0 / table["centre"]
        return np.vstack([DB * fit_basis / (amp * looseness)[:, None],
                          100.0 * DB * listed_basis / listed[:, None],
                          centre,
                          1000.0 * DB * top_basis / at_top[:, None] * over[:, None]])

    a = optimize.least_squares(residuals, start, jac=jacobian, method="trf", x_scale="jac", max_nfev=300).x

    return np.concatenate([a[:0:-1], a])


def response_db(h, rate, size=1 << 21):
    """Gain in dB of a symmetric response on a fine grid, from a zero-padded FFT."""
    half = (len(h) - 1) // 2
    spectrum = np.fft.rfft(h, size)
    freqs = np.fft.rfftfreq(size, 1.0 / rate)
    amplitude = np.real(spectrum * np.exp(2j * np.pi * freqs * half / rate))
    return freqs, DB * np.log(np.maximum(np.abs(amplitude), 1e-12))


def check(h, rate, taps, table):
    """Problems of a response against its table (rounded as the table rounds); empty when none."""
    problems = []
    centre = (taps - 1) // 2
    if len(h) != taps or not np.array_equal(h, h[::-1]):
        problems.append("not %d symmetric taps" % taps)
    if np.argmax(np.abs(h)) != centre:
        problems.append("centre tap is not the largest")
    if round(float(h[centre]), 3) != table.get("listed_centre", table["centre"]):
        problems.append("centre tap %.4f" % h[centre])
    if abs(float(np.sum(h)) - table["dc"]) > 0.00005:
        problems.append("sum %.5f" % np.sum(h))

    freqs, db = response_db(h, rate)
    at = lambda f: float(np.interp(f, freqs, db))
    for f, want in zip(LISTED_FREQUENCIES, table["gains"]):
        if abs(at(f) - want) > 0.05:
            problems.append("gain at %g Hz: %.2f dB" % (f, at(f)))
    largest = float(db.max())
    if abs(largest - TOP_DB) > 0.05 or largest - at(table["peak_hz"]) > 0.02:
        problems.append("largest gain %.3f dB at %.0f Hz" % (largest, freqs[np.argmax(db)]))
    inside = freqs[db >= -3.0]
    if abs(inside[0] - table["band"][0]) > 5.0 or abs(inside[-1] - table["band"][1]) > 50.0:
        problems.append("-3 dB band %.0f to %.0f Hz" % (inside[0], inside[-1]))
    if np.any(np.diff(inside) > 1.5 * freqs[1]):
        problems.append("-3 dB band is not one piece")
    return problems


def write_source(path, tables):
    with open(path, "w") as out:
        out.write("// Generated by tools/firdesign/design_weight_fir.py: do not edit by hand.\n")
        out.write("// Symmetric band-pass responses of the weight stage, one per supported host rate.\n\n")
        out.write('#include "WeightImpulseResponses.h"\n\nnamespace\n{\n')
        for rate, h in tables:
            out.write("    const float taps%d[%d] = {\n" % (rate, len(h)))
            for i in range(0, len(h), 6):
                out.write("        " + " ".join("%.9ef," % v for v in h[i:i + 6]) + "\n")
            out.write("    };\n\n")
        out.write("}\n\nconst std::array<WeightImpulseResponse, WeightImpulseResponse::numRates>& "
                  "WeightImpulseResponse::all()\n{\n")
        out.write("    static const std::array<WeightImpulseResponse, numRates> tables {{\n")
        for rate, h in tables:
            out.write("        { %d, taps%d, %d },\n" % (rate, rate, len(h)))
        out.write("    }};\n\n    return tables;\n}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="design and check only, write nothing")
    parser.add_argument("--rate", type=int, help="design only this rate (implies --check)")
    args = parser.parse_args()

    tables, failed = [], False
    for rate, taps, table in DESIGNS:
        if args.rate and rate != args.rate:
            continue
        h = design(rate, taps, table).astype(np.float32)
        problems = check(h.astype(float), rate, taps, table)
        print("%6d Hz, %4d taps: %s" % (rate, taps, "; ".join(problems) or "ok"), flush=True)
        failed |= bool(problems)
        tables.append((rate, h.astype(float)))

    if failed:
        sys.exit(1)
    if not (args.check or args.rate):
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        write_source(os.path.join(root, "src", "dsp", "WeightImpulseResponses.cpp"), tables)


if __name__ == "__main__":
    main()

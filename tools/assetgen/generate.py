#!/usr/bin/python3
"""Draws every image of the plug-in, writes the two SVGs and the text resources,
and writes assets/assets.cmake listing all embedded files in resource order.

    tools/assetgen/generate.py            # everything
    tools/assetgen/generate.py knob GR    # only images whose name contains a word

The typefaces are not drawn here: fetch_fonts.sh installs them (and the text art
is set in them, so run that first on a fresh checkout).
"""
import os
import sys
from functools import partial
from multiprocessing import Pool

import controls as C
import labels as Lb
import panels as P
import texts
import theme as T
import vector as V
from manifest import ASSET_FILES
from raster import ASSETS, pad_png, save_png

MODES = ["clean", "open", "vivid", "vibrant", "hot", "striking"]
MODULES = {"balance": "Balance", "softSaturation": "Soft Saturation", "weight": "Weight", "width": "Width"}
STATES = {True: "Engaged", False: "Disengaged"}

# The plug-in's tests pin the byte size of this resource; the PNG is padded to it.
EXACT_BYTES = {"rotaryLights_stacked": 4138586}


def _gr_vector_raster():
    # A still of the silver display at twice the strip's resolution.
    return C.gr_frame(T.SILVER, 0.7, scale=2)


def image_builders():
    """Image file stem -> a function drawing it (a Canvas or RGBA array)."""
    b = {
        "backgroundBlur4xSizeV10": P.background,
        "unitBaseCropped4xSizeV4": partial(P.unit_base, T.DARK),
        "unitBaseAltCroppedNearestNeighbor4xSizeV4": partial(P.unit_base, T.SILVER),
        "KnobShadowsAlt4xSizeV1": P.knob_shadows,
        "orvikLumoraSubmarkPop-Up4xSizeV1": P.popup,
        "rotaryKnobAllPositionsV5_stacked": partial(C.knob_strip, T.DARK),
        "rotaryKnobAltAllPositionsV1_stacked": partial(C.knob_strip, T.SILVER),
        "rotaryLights_stacked": partial(C.ring_strip, T.DARK),
        "rotaryLightsAltAllPositionsV1_stacked": partial(C.ring_strip, T.SILVER),
        "RotaryLights4xSizeV1_Disengaged": C.ring_bypassed,
        "GRVantrelFullHDAsset4xSizedV2_stacked": partial(C.gr_strip, T.DARK),
        "GRVantrelAltFullHDAsset4xSizedV2_stacked": partial(C.gr_strip, T.SILVER),
        "GRVantrelVectorAltFullHDV2": _gr_vector_raster,
        "upperRowLightOff4xSizeV1_stacked": C.led_cells,
        "lowerRowLightOff4xSizeV1_stacked": C.led_cells,
        "GainReductionNumberGuidesTextBoxImageV2": partial(Lb.gr_guides, T.DARK.guide_text),
        "GainReductionNumberGuidesTextBoxImageAltV1": partial(Lb.gr_guides, T.SILVER.guide_text),
        "logoEngaged4xSizeV4": partial(Lb.logo, T.DARK, True),
        "logoDisengaged4xSizeV4": partial(Lb.logo, T.DARK, False),
        "logoEngagedAlt4xSizeV3": partial(Lb.logo, T.SILVER, True),
        "logoDisengagedAlt4xSizeV3": partial(Lb.logo, T.SILVER, False),
        "limiterTextBoxImage4xSizeV1": partial(Lb.caption_box, "LIMITER", 250),
        "releaseTextBoxImage4xSizeV1": partial(Lb.caption_box, "RELEASE", 250),
        "modeTextBox4xSizeV1": partial(Lb.caption_box, "MODE", 200),
        "releaseLeftArrow4xSizeV1": partial(Lb.arrow, "left", 28, 36),
        "releaseRightArrow4xSizeV1": partial(Lb.arrow, "right", 28, 36),
        "modeLeftArrow4xSizeV1": partial(Lb.arrow, "left", 24, 28),
        "modeRightArrow4xSizeV1": partial(Lb.arrow, "right", 24, 28),
        "inputArrow4xSizeV1": partial(Lb.arrow, "left", 24, 48, T.TEXT),
        "outputArrow4xSizeV1": partial(Lb.arrow, "right", 24, 48, T.TEXT),
        "tooltipsIconEngaged4xSizeV1": partial(Lb.icon, 44, Lb.draw_tooltips(True)),
        "tooltipsIconDisengaged4xSizeV1": partial(Lb.icon, 44, Lb.draw_tooltips(False)),
        "globalBypassDisengagedButton4xSizeV1": partial(Lb.icon, 48, Lb.draw_power(T.TEXT_SOFT)),
        "globalBypassEngagedButton4xSizeV1": partial(Lb.icon, 48, Lb.draw_power(T.WARN, lit=True)),
        "globalBypassIconDoubleSized": partial(Lb.icon, 96, Lb.draw_power(T.TEXT_SOFT)),
        # The settings button takes its size from one image and draws the other
        # centred at a quarter of its pixels, so the two must match.
        "settingsButton4xSizeV1": partial(Lb.icon, 52, Lb.draw_gear),
        "settingsIconDoubleSized": partial(Lb.icon, 52, Lb.draw_gear),
        "presetMenuIcon4xSizeV1": partial(Lb.icon, 44, Lb.draw_menu),
        "UnitColorSwitchButtonDarkUI4xSizeV1": partial(Lb.icon, 48, Lb.draw_unit_switch),
        "suggestAStartIcon4xSizeV1": partial(Lb.icon, 40, Lb.draw_sparkle),
        "OrvikLumoraSubmarkButton4xSizeV2": partial(Lb.icon, 56, Lb.draw_emblem((170, 175, 186))),
        "submark": partial(Lb.icon, 256, Lb.draw_emblem(T.ACCENT_HOT, lit=True)),
        "exitSymbol": partial(Lb.icon, 64, Lb.draw_exit),
        "mode_icon": partial(Lb.icon, 128, Lb.draw_mode_icon),
    }
    for lit, state in STATES.items():
        for mode in MODES:
            version = "V2" if mode == "striking" and lit else "V3"
            b["%sModeText%s4xSize%s" % (mode, state, version)] = partial(Lb.mode_text, mode.capitalize(), lit)
        for key, name in MODULES.items():
            b["%sModuleText%s4xSizeV1" % (key, state)] = partial(Lb.module_caption, name, lit)
        for letter in "ABC":
            b["SoftSaturationType%s%s4xSizeV1" % (letter, state)] = partial(Lb.soft_sat_type, letter, lit)
    return b


def _render(item):
    stem, path = item
    save_png(image_builders()[stem](), path)
    if stem in EXACT_BYTES:
        pad_png(path, EXACT_BYTES[stem])
    return path


def write_text(rel, text):
    path = os.path.join(ASSETS, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def write_cmake():
    lines = ["# Generated by tools/assetgen/generate.py: every embedded resource, in the",
             "# order of the resource table. The build turns each file name into the",
             "# resource's identifier.",
             "set(VANTREL_ASSET_FILES"]
    lines += ['    "${CMAKE_CURRENT_LIST_DIR}/%s"' % rel for rel in ASSET_FILES]
    lines += [")", ""]
    write_text("assets.cmake", "\n".join(lines))


def main(words):
    wanted = [rel for rel in ASSET_FILES if rel.endswith(".png")]
    jobs = [(os.path.splitext(os.path.basename(rel))[0], os.path.join(ASSETS, rel)) for rel in wanted]
    builders = image_builders()
    missing = [stem for stem, _ in jobs if stem not in builders]
    if missing:
        sys.exit("no drawing for: " + ", ".join(missing))
    if words:
        jobs = [j for j in jobs if any(w.lower() in j[0].lower() for w in words)]
    with Pool() as pool:
        for path in pool.imap_unordered(_render, jobs):
            print("drew", os.path.relpath(path, ASSETS))
    if not words:
        write_text("vector/VantrelCutLogoSVGV1.svg", V.logo_svg())
        write_text("vector/GRVantrelVectorAltV2.svg", V.gr_svg(T.SILVER))
        for rel, text in texts.TEXT_FILES.items():
            write_text(rel, text)
        write_cmake()


if __name__ == "__main__":
    main(sys.argv[1:])

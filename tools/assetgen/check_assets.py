#!/usr/bin/python3
"""Checks the embedded assets against what the code expects of them:

- assets/assets.cmake lists 106 existing files, and the resource identifiers the
  build derives from their names are exactly the expected ones, in order;
- every PNG is 8-bit RGBA, and the images whose geometry the controls rely on
  have the exact pixel sizes (filmstrips: frame size x frame count);
- typefaces are TrueType, SVGs are well-formed, text resources are plain text;
- the few resources whose byte size the plug-in's tests pin have that size;
- nothing is so large that compiling it in becomes a burden.

Exits non-zero when anything fails.
"""
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

ASSETS = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "assets"))

EXPECTED = """
backgroundBlur4xSizeV10_png unitBaseCropped4xSizeV4_png suggestAStartIcon4xSizeV1_png
GainReductionNumberGuidesTextBoxImageAltV1_png logoEngagedAlt4xSizeV3_png logoDisengagedAlt4xSizeV3_png
GainReductionNumberGuidesTextBoxImageV2_png rotaryKnobAltAllPositionsV1_stacked_png
GRVantrelAltFullHDAsset4xSizedV2_stacked_png GRVantrelFullHDAsset4xSizedV2_stacked_png
rotaryLightsAltAllPositionsV1_stacked_png logoEngaged4xSizeV4_png logoDisengaged4xSizeV4_png
KnobShadowsAlt4xSizeV1_png openModeTextDisengaged4xSizeV3_png openModeTextEngaged4xSizeV3_png
rotaryKnobAllPositionsV5_stacked_png unitBaseAltCroppedNearestNeighbor4xSizeV4_png
GRVantrelVectorAltFullHDV2_png GRVantrelVectorAltV2_svg VantrelCutLogoSVGV1_svg
tooltipsIconEngaged4xSizeV1_png tooltipsIconDisengaged4xSizeV1_png orvikLumoraSubmarkPopUp4xSizeV1_png
modeLeftArrow4xSizeV1_png modeRightArrow4xSizeV1_png modeTextBox4xSizeV1_png
vibrantModeTextDisengaged4xSizeV3_png hotModeTextEngaged4xSizeV3_png hotModeTextDisengaged4xSizeV3_png
vividModeTextEngaged4xSizeV3_png vividModeTextDisengaged4xSizeV3_png vibrantModeTextEngaged4xSizeV3_png
cleanModeTextEngaged4xSizeV3_png cleanModeTextDisengaged4xSizeV3_png strikingModeTextDisengaged4xSizeV3_png
strikingModeTextEngaged4xSizeV2_png InterTightThinItalic_ttf InterTightThin_ttf InterTightSemiBoldItalic_ttf
InterTightMediumItalic_ttf InterTightMedium_ttf InterTightItalic_ttf InterTightExtraLightItalic_ttf
InterTightExtraLight_ttf InterTightExtraBoldItalic_ttf InterTightBoldItalic_ttf InterTightBlackItalic_ttf
InterTightBlack_ttf SoftSaturationTypeCEngaged4xSizeV1_png SoftSaturationTypeCDisengaged4xSizeV1_png
SoftSaturationTypeBEngaged4xSizeV1_png SoftSaturationTypeBDisengaged4xSizeV1_png
SoftSaturationTypeADisengaged4xSizeV1_png SoftSaturationTypeAEngaged4xSizeV1_png
balanceModuleTextDisengaged4xSizeV1_png softSaturationModuleTextEngaged4xSizeV1_png
softSaturationModuleTextDisengaged4xSizeV1_png weightModuleTextEngaged4xSizeV1_png
weightModuleTextDisengaged4xSizeV1_png widthModuleTextEngaged4xSizeV1_png widthModuleTextDisengaged4xSizeV1_png
balanceModuleTextEngaged4xSizeV1_png RotaryLights4xSizeV1_Disengaged_png rotaryLights_stacked_png
UnitColorSwitchButtonDarkUI4xSizeV1_png settingsButton4xSizeV1_png presetMenuIcon4xSizeV1_png
globalBypassDisengagedButton4xSizeV1_png globalBypassEngagedButton4xSizeV1_png OrvikLumoraSubmarkButton4xSizeV2_png
outputArrow4xSizeV1_png inputArrow4xSizeV1_png upperRowLightOff4xSizeV1_stacked_png
lowerRowLightOff4xSizeV1_stacked_png limiterTextBoxImage4xSizeV1_png releaseRightArrow4xSizeV1_png
releaseLeftArrow4xSizeV1_png releaseTextBoxImage4xSizeV1_png globalBypassIconDoubleSized_png
settingsIconDoubleSized_png exitSymbol_png submark_png mode_icon_png RethinkSansSemiBoldItalic_ttf
RethinkSansSemiBold_ttf RethinkSansRegular_ttf RethinkSansMediumItalic_ttf RethinkSansMedium_ttf
RethinkSansItalic_ttf RethinkSansExtraBoldItalic_ttf RethinkSansExtraBold_ttf RethinkSansBoldItalic_ttf
RethinkSansBold_ttf InterTightRegular_ttf InterTightSemiBold_ttf InterTightBold_ttf InterTightLight_ttf
InterTightLightItalic_ttf InterTightExtraBold_ttf AlteHaasGroteskRegular_ttf AlteHaasGroteskBold_ttf
CDSPHBDownsampler_inc CDSPHBUpsampler_inc LICENSE README_md
""".split()

# Pixel sizes the controls derive their frame geometry from.
FIXED_SIZES = {
    "rotaryKnobAllPositionsV5_stacked_png": (123, 30132),
    "rotaryKnobAltAllPositionsV1_stacked_png": (123, 30132),
    "rotaryLights_stacked_png": (225, 42592),
    "rotaryLightsAltAllPositionsV1_stacked_png": (225, 42592),
    "RotaryLights4xSizeV1_Disengaged_png": (449, 352),
    "GRVantrelFullHDAsset4xSizedV2_stacked_png": (233, 21513),
    "GRVantrelAltFullHDAsset4xSizedV2_stacked_png": (233, 21513),
    "upperRowLightOff4xSizeV1_stacked_png": (48, 864),
    "lowerRowLightOff4xSizeV1_stacked_png": (48, 864),
    "unitBaseCropped4xSizeV4_png": (2322, 1515),
    "unitBaseAltCroppedNearestNeighbor4xSizeV4_png": (2322, 1515),
    "KnobShadowsAlt4xSizeV1_png": (1862, 546),
    "backgroundBlur4xSizeV10_png": (1621, 1340),
    "orvikLumoraSubmarkPopUp4xSizeV1_png": (3240, 2680),
}

# Byte sizes the plug-in's own tests rely on.
PINNED_BYTES = {
    "rotaryLights_stacked_png": 4138586,
    "GRVantrelVectorAltV2_svg": 11092,
    "VantrelCutLogoSVGV1_svg": 5302,
}

# Images that must share a size because they are swapped in place.
SAME_SIZE = [
    ("settingsButton4xSizeV1_png", "settingsIconDoubleSized_png"),
    ("globalBypassDisengagedButton4xSizeV1_png", "globalBypassEngagedButton4xSizeV1_png"),
    ("tooltipsIconEngaged4xSizeV1_png", "tooltipsIconDisengaged4xSizeV1_png"),
    ("logoEngaged4xSizeV4_png", "logoDisengaged4xSizeV4_png"),
    ("logoEngagedAlt4xSizeV3_png", "logoDisengagedAlt4xSizeV3_png"),
    ("GainReductionNumberGuidesTextBoxImageV2_png", "GainReductionNumberGuidesTextBoxImageAltV1_png"),
] + [("%sModeTextEngaged4xSize%s_png" % (m, "V2" if m == "striking" else "V3"), "%sModeTextDisengaged4xSizeV3_png" % m)
     for m in ("clean", "open", "vivid", "vibrant", "hot", "striking")] \
  + [("%sModuleTextEngaged4xSizeV1_png" % m, "%sModuleTextDisengaged4xSizeV1_png" % m)
     for m in ("balance", "softSaturation", "weight", "width")] \
  + [("SoftSaturationType%sEngaged4xSizeV1_png" % x, "SoftSaturationType%sDisengaged4xSizeV1_png" % x) for x in "ABC"]

MAX_PNG = 4 * 1024 * 1024
MAX_TOTAL = 25 * 1024 * 1024


def resource_name(file_name):
    """The identifier the build gives a file: ' ' and '.' become '_', anything
    else that is not a letter, digit or '_' is dropped, and a leading digit gets
    a '_' in front."""
    name = re.sub(r"[^A-Za-z0-9_]", "", file_name.replace(" ", "_").replace(".", "_"))
    return "_" + name if name[:1].isdigit() else name


def listed_files():
    with open(os.path.join(ASSETS, "assets.cmake"), encoding="utf-8") as f:
        text = f.read()
    if not re.search(r"set\(\s*VANTREL_ASSET_FILES\b", text):
        raise SystemExit("assets.cmake does not set VANTREL_ASSET_FILES")
    return [p.replace("${CMAKE_CURRENT_LIST_DIR}", ASSETS) for p in re.findall(r'"([^"]+)"', text)]


def png_header(path):
    with open(path, "rb") as f:
        head = f.read(33)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    w, h, depth, colour_type = struct.unpack(">IIBB", head[16:26])
    return w, h, depth, colour_type


def main():
    failures = []
    passed = 0

    def check(ok, what):
        nonlocal passed
        if ok:
            passed += 1
        else:
            failures.append(what)

    files = listed_files()
    check(len(EXPECTED) == 106, "the expected table has %d names, not 106" % len(EXPECTED))
    check(len(files) == 106, "assets.cmake lists %d files, not 106" % len(files))
    names = [resource_name(os.path.basename(p)) for p in files]
    check(len(set(names)) == len(names), "two files give the same resource name")
    for i, (path, name) in enumerate(zip(files, names)):
        want = EXPECTED[i] if i < len(EXPECTED) else None
        check(name == want, "entry %d: %s gives %s, expected %s" % (i, os.path.basename(path), name, want))
        check(os.path.isfile(path), "missing file: %s" % path)

    sizes = {}
    total = 0
    for path, name in zip(files, names):
        if not os.path.isfile(path):
            continue
        nbytes = os.path.getsize(path)
        total += nbytes
        check(nbytes > 4, "%s is empty" % name)
        if name in PINNED_BYTES:
            check(nbytes == PINNED_BYTES[name], "%s is %d bytes, must be %d" % (name, nbytes, PINNED_BYTES[name]))
        with open(path, "rb") as f:
            data = f.read()
        if name.endswith("_png"):
            head = png_header(path)
            check(head is not None, "%s is not a PNG" % name)
            if head:
                w, h, depth, colour_type = head
                sizes[name] = (w, h)
                check(depth == 8 and colour_type == 6, "%s is not 8-bit RGBA (depth %d, colour type %d)" % (name, depth, colour_type))
                check(nbytes <= MAX_PNG, "%s is %.1f MB, over the %.0f MB limit" % (name, nbytes / 2**20, MAX_PNG / 2**20))
        elif name.endswith("_ttf"):
            check(data[:4] in (b"\x00\x01\x00\x00", b"true"), "%s is not a TrueType font" % name)
        elif name.endswith("_svg"):
            try:
                root = ET.fromstring(data)
                check(root.tag.endswith("svg"), "%s has no svg root" % name)
                check(root.get("viewBox") is not None, "%s has no viewBox" % name)
            except ET.ParseError as e:
                check(False, "%s does not parse: %s" % (name, e))
        else:
            try:
                data.decode("utf-8")
                check(True, "")
            except UnicodeDecodeError:
                check(False, "%s is not UTF-8 text" % name)

    for name, want in FIXED_SIZES.items():
        check(sizes.get(name) == want, "%s is %s, must be %s" % (name, sizes.get(name), want))
    for a, b in SAME_SIZE:
        check(sizes.get(a) == sizes.get(b), "%s %s and %s %s differ in size" % (a, sizes.get(a), b, sizes.get(b)))
    check(total <= MAX_TOTAL, "assets total %.1f MB, over %.0f MB" % (total / 2**20, MAX_TOTAL / 2**20))

    for f in failures:
        print("FAIL:", f)
    print("assets: %d files, %.1f MB" % (len(files), total / 2**20))
    print("%d passed, %d failed" % (passed, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

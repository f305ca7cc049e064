"""Where the main panel puts things, in base units of the 810 x 670 window.

The art is drawn in these coordinates so recesses, seats and shadows land under
the controls that the code places over them. Art is stored at 4 pixels per unit.
"""

WINDOW = (810.0, 670.0)
ART_SCALE = 4.0

UNIT_ORIGIN = (114.75, 166.75)
UNIT_SIZE = (580.5, 378.75)            # 2322 x 1515 pixels

# Ring centre inside a knob component, from the ring frame (109, 98 of 225 x 176
# pixels drawn into 112.25 x 88 units).
_RING_DX, _RING_DY = 109.0 * 112.25 / 225.0, 98.0 * 88.0 / 176.0


def _knob(x, y, layout_dx=0.0):
    return (x + layout_dx + _RING_DX, y + _RING_DY)


KNOBS = {
    "balance": _knob(152.25, 343.0),
    "softSat": _knob(252.25, 409.5, 8.0),
    "weight": _knob(441.5, 409.5),
    "width": _knob(548.5, 343.0),
}
KNOB_RADIUS = 25.0                     # the knob body as drawn (50 strip pixels at 2 px/unit)
RING_RADIUS = 32.0

KNOB_SHADOWS_ORIGIN = (170.75, 357.25)  # 1862 x 546 pixels

GR_DISPLAY = (556.5, 179.75, 116.25, 106.25)
LIGHTS_X0, LIGHTS_STEP, LIGHT_CELL = 148.0, 15.0, 12.0
LIGHTS_UPPER_Y, LIGHTS_LOWER_Y = 223.0, 243.5
GUIDES_X = 137.25                      # the number guides between the light rows

MODE_ROW_Y = 254.5
SOFT_SAT_TYPE_Y = 526.5                # centre line of the type selector arrows and letters
SOFT_SAT_TYPE_X = (270.25, 362.0)      # left arrow .. right arrow's far edge

LOGO = (340.25, 321.0)

# Areas of the window background.
TOP_BAR_H = 25.0
LOUDNESS = (131.0, 33.0, 679.0, 147.0)
LOUDNESS_DIVIDERS = (312.5, 494.0)
PRESETS = (298.0, 566.5, 512.0, 626.0)
TOOLTIP = (541.25, 563.25, 798.75, 623.75)
FOOTER_Y = 645.0
GAIN_TRACKS_X = (25.0, 785.0)

# The maker's pop-up: the code writes the version into this box.
POPUP_VERSION_BOX = (162.5, 421.0, 90.025, 13.75)

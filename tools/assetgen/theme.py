"""Colours and faces shared by all the art.

The base unit is dark charcoal; the alternative unit is brushed silver. The
accent is the blue of the gain-reduction lights and level meters that the code
draws itself, so painted and drawn light read as one source.
"""
from dataclasses import dataclass

ACCENT = (64, 132, 255)
ACCENT_HOT = (150, 196, 255)     # the bright core of a lit element
ACCENT_PRINT = (86, 150, 255)    # lit text: bright on charcoal, still crisp on silver
ACCENT_ICE = (226, 238, 255)     # the very top of a light ramp
ACCENT_DEEP = (26, 78, 214)      # glow colour
WARN = (255, 164, 64)            # the global bypass while it is on
TEXT = (230, 232, 238)
TEXT_SOFT = (188, 193, 204)

CAPTION = "RethinkSans-ExtraBold"
LABEL = "RethinkSans-Bold"
BODY = "RethinkSans-Regular"
DIGITS = "AlteHaasGrotesk-Regular"
DIGITS_BOLD = "AlteHaasGrotesk-Bold"
SMALL = "InterTight-Medium"


@dataclass(frozen=True)
class Unit:
    name: str
    body_top: tuple
    body_bottom: tuple
    edge: tuple            # outline of the unit and of recesses
    sheen: float           # opacity of the white top-edge highlight
    shade: float           # opacity of inner shadows
    bay_top: tuple         # the recessed meter bay
    bay_bottom: tuple
    engrave: tuple         # scale ticks and divider lines
    engrave_light: tuple   # the lit lip under an engraved line
    guide_text: tuple      # numbers between the light rows
    logo_lit: tuple
    logo_dim: tuple
    knob_skirt: tuple      # (top, bottom) of the knob's outer skirt
    knob_cap: tuple        # (top, bottom) of the knob's face
    knob_rim: float        # opacity of the knob's rim light
    pointer: tuple
    pointer_glow: float
    light: tuple           # lit colour of the ring lights
    light_glow: float
    bezel: tuple           # (top, bottom) of the gain-reduction display bezel
    screw: tuple


DARK = Unit(
    name="dark",
    body_top=(45, 48, 55), body_bottom=(29, 31, 36), edge=(10, 11, 13), sheen=0.10, shade=0.55,
    bay_top=(17, 18, 22), bay_bottom=(23, 25, 30),
    engrave=(12, 13, 16), engrave_light=(70, 74, 84),
    guide_text=(132, 138, 152),
    logo_lit=(236, 240, 248), logo_dim=(84, 88, 98),
    knob_skirt=((70, 74, 83), (22, 23, 27)), knob_cap=((36, 38, 44), (50, 53, 60)), knob_rim=0.35,
    pointer=(118, 170, 255), pointer_glow=0.55,
    light=ACCENT, light_glow=0.75,
    bezel=((62, 66, 75), (24, 25, 30)),
    screw=(60, 63, 71),
)

SILVER = Unit(
    name="silver",
    body_top=(222, 224, 228), body_bottom=(182, 186, 193), edge=(104, 108, 116), sheen=0.55, shade=0.30,
    bay_top=(168, 172, 180), bay_bottom=(190, 194, 201),
    engrave=(120, 124, 132), engrave_light=(244, 246, 249),
    guide_text=(66, 70, 80),
    logo_lit=(28, 31, 38), logo_dim=(132, 136, 146),
    knob_skirt=((250, 251, 253), (150, 154, 162)), knob_cap=((206, 209, 214), (232, 234, 238)), knob_rim=0.7,
    pointer=(20, 104, 232), pointer_glow=0.0,
    light=(14, 121, 239), light_glow=0.35,
    bezel=((236, 238, 241), (160, 164, 172)),
    screw=(150, 154, 162),
)

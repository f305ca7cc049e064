#pragma once

#include "GuiImageList.h"

#include <juce_graphics/juce_graphics.h>
#include <memory>

/** One colour's unit art; the base colour has no knob shadows. */
struct UnitImageSet
{
    juce::Image knobStrip, lightsStrip, unitBase, gainReductionFrames, knobShadows;
};

/** The interface bitmaps, shared by every processor alive and decoded once per process, each when
    first drawn (EmbeddedArt): an instance whose editor never opens decodes none, and of the
    filmstrips only the frames drawn are decoded. The two unit colours are made only when first
    asked for. */
struct SharedGuiImages
{
    SharedGuiImages();

    /** The process's cache: the live one if any processor still holds it, else a new one. */
    static std::shared_ptr<SharedGuiImages> getSharedInstance();

    /** The unit art of one colour, made on first request (its pixels decode when drawn). */
    const UnitImageSet& getUnitImageSet (bool alternative);

   #define VANTREL_DECLARE_IMAGE(name) juce::Image name;
    VANTREL_GUI_IMAGES (VANTREL_DECLARE_IMAGE)
   #undef VANTREL_DECLARE_IMAGE

    juce::CriticalSection unitSetLock;
    UnitImageSet baseUnitSet, altUnitSet;
    bool unitSetDecoded[2] { false, false };

    JUCE_DECLARE_NON_COPYABLE (SharedGuiImages)
};

/** A processor's own handles on the 57 shared images (no pixels copied). */
struct GuiImages
{
   #define VANTREL_DECLARE_IMAGE(name) juce::Image name;
    VANTREL_GUI_IMAGES (VANTREL_DECLARE_IMAGE)
   #undef VANTREL_DECLARE_IMAGE

    void copyFrom (const SharedGuiImages& shared);

    /** The images in their fixed order, for code that walks them all. */
    juce::Array<juce::Image> toArray() const;
};

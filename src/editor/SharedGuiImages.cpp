/*
 * Builds one process-wide set of interface images and hands it out through a weak pointer, so the
 * set lives only while some caller holds the returned shared pointer. The constructor assigns
 * every listed image through the list macro, then replaces the two large pictures with their
 * banded form. Each unit colour set is filled on first request under a lock. GuiImages copies or
 * lists the same images in list order.
 */
#include "SharedGuiImages.h"
#include "ArtBands.h"
#include "EmbeddedArt.h"
#include "EmbeddedAssets.h"

// Every image decodes its pixels when first drawn (EmbeddedArt); the filmstrips only the frames
// drawn, and the large pictures from their faster form.
#define VANTREL_DECODE(name) EmbeddedArt::load (EmbeddedAssets::name, EmbeddedAssets::name##Size)
#define VANTREL_DECODE_FAST(name) EmbeddedArt::load (EmbeddedAssets::name##_png, EmbeddedAssets::name##_pngSize, \
                                                     ArtBands::name##_bands, ArtBands::name##_bandsSize)

SharedGuiImages::SharedGuiImages()
{
   // Expands once per image in the list, assigning each from the embedded asset of the same name.
   #define VANTREL_DECODE_IMAGE(name) name = VANTREL_DECODE (name);
    VANTREL_GUI_IMAGES (VANTREL_DECODE_IMAGE)
   #undef VANTREL_DECODE_IMAGE

    // The two large pictures of the list take their faster form (nothing was decoded above).
    backgroundBlur4xSizeV10_png = VANTREL_DECODE_FAST (backgroundBlur4xSizeV10);
    orvikLumoraSubmarkPopUp4xSizeV1_png = VANTREL_DECODE_FAST (orvikLumoraSubmarkPopUp4xSizeV1);
}

std::shared_ptr<SharedGuiImages> SharedGuiImages::getSharedInstance()
{
    // Function-local statics give one lock and one weak pointer per process. The weak pointer does
    // not keep the cache alive, so once the last holder releases it, the next call builds a fresh
    // one.
    static juce::SpinLock lock;
    static std::weak_ptr<SharedGuiImages> instance;

    // Held through construction, so two processors built at once never decode two caches.
    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto live = instance.lock())
        return live;

    std::shared_ptr<SharedGuiImages> created (new SharedGuiImages());
    instance = created;
    return created;
}

const UnitImageSet& SharedGuiImages::getUnitImageSet (bool alternative)
{
    // The lock keeps two callers from building one set twice; the returned reference stays valid
    // because both sets are members.
    const juce::ScopedLock sl (unitSetLock);

    auto& set = alternative ? altUnitSet : baseUnitSet;
    auto& decoded = unitSetDecoded[alternative ? 1 : 0];

    // Only the alternative colour loads knob shadows, so the base set's image stays null.
    if (! decoded)
    {
        if (alternative)
        {
            set.knobStrip           = VANTREL_DECODE_FAST (rotaryKnobAltAllPositionsV1_stacked);
            set.lightsStrip         = VANTREL_DECODE_FAST (rotaryLightsAltAllPositionsV1_stacked);
            set.unitBase            = VANTREL_DECODE_FAST (unitBaseAltCroppedNearestNeighbor4xSizeV4);
            set.gainReductionFrames = VANTREL_DECODE_FAST (GRVantrelAltFullHDAsset4xSizedV2_stacked);
            set.knobShadows         = VANTREL_DECODE_FAST (KnobShadowsAlt4xSizeV1);
        }
        else
        {
            set.knobStrip           = VANTREL_DECODE_FAST (rotaryKnobAllPositionsV5_stacked);
            set.lightsStrip         = VANTREL_DECODE_FAST (rotaryLights_stacked);
            set.unitBase            = VANTREL_DECODE_FAST (unitBaseCropped4xSizeV4);
            set.gainReductionFrames = VANTREL_DECODE_FAST (GRVantrelFullHDAsset4xSizedV2_stacked);
        }

        decoded = true;
    }

    return set;
}

void GuiImages::copyFrom (const SharedGuiImages& shared)
{
   #define VANTREL_COPY_IMAGE(name) name = shared.name;
    VANTREL_GUI_IMAGES (VANTREL_COPY_IMAGE)
   #undef VANTREL_COPY_IMAGE
}

juce::Array<juce::Image> GuiImages::toArray() const
{
    juce::Array<juce::Image> images;
   // Appends in the list macro's order.
   #define VANTREL_APPEND_IMAGE(name) images.add (name);
    VANTREL_GUI_IMAGES (VANTREL_APPEND_IMAGE)
   #undef VANTREL_APPEND_IMAGE
    return images;
}

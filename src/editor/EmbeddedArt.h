#pragma once

#include <juce_graphics/juce_graphics.h>

/** Images of the embedded PNG art whose pixels are decoded when something first reads them (a
    draw, a rescale, a pixel read), on whatever thread reads them, once per image. Until then an
    image knows only its size and format, so a plug-in instance whose editor never opens holds no
    decoded art. */
namespace EmbeddedArt
{
    /** The image of one PNG, decoded whole on first read. Data that is not a PNG is decoded at
        once (a null image when it cannot be).

        The same pixels may also be given in a form that decodes faster, as tools/artbands writes
        it: a filmstrip cut into bands of whole rows (one PNG per band), of which a read decodes
        only the bands it touches, rows never read taking no memory; or a large picture as its
        premultiplied pixels compressed with zstd. A form that does not fit the PNG is ignored,
        and a band that does not decode takes its rows from the PNG. When the memory for the
        pixels cannot be mapped, the image is null (it draws nothing). */
    juce::Image load (const void* png, int pngSize, const void* fasterForm = nullptr, int fasterFormSize = 0);

    /** Lets go of a large image's decoded pixels (1 MB or more) when it was decoded whole; the
        next read decodes them again. For art that only feeds a rescaled copy. Call it where every
        reader of the image's pixels is serialised with the caller (the message manager lock, for
        the interface's art). Small pictures, filmstrips and images that are not lazily decoded are
        left as they are. */
    void releasePixels (const juce::Image&);

    /** Rows decoded so far: the height once the image is whole, 0 before any read; -1 for an
        image that is not lazily decoded. */
    int decodedRows (const juce::Image&);
}

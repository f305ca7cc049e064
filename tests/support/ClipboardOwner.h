#pragma once

#include <juce_core/juce_core.h>

/** Puts text on the X CLIPBOARD selection of $DISPLAY as a copying application does: xclip owns
    the selection and serves it as UTF-8 while this object lives (it is ended at destruction), so
    a ctrl+v in a window pastes exactly these characters. */
class ClipboardOwner
{
public:
    ClipboardOwner() = default;
    ~ClipboardOwner();

    /** Empty when the selection can be owned here, otherwise why not (for GTEST_SKIP). */
    static juce::String unavailableReason();

    /** Starts serving the text and waits until a reader of the clipboard gets it back byte for
        byte; false if it never does. */
    bool hold (const juce::String& text, int timeoutMs);

    /** Ends the owner: the selection then has none. */
    void release();

private:
    juce::TemporaryFile textFile;
    int pid = -1;

    JUCE_DECLARE_NON_COPYABLE (ClipboardOwner)
};

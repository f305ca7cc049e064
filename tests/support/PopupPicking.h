#pragma once

#include "EditorSession.h"

#include <gtest/gtest.h>

/** A chooser's pop-up in a real window, found and picked as a person does: by what the screen
    shows. Positions are relative to the editor's window. */
namespace PopupPicking
{
    inline bool isPopupGrey (juce::Colour c)
    {
        for (int level : { 50, 80, 100 })
            if (std::abs (c.getRed() - level) <= 2 && std::abs (c.getGreen() - level) <= 2 && std::abs (c.getBlue() - level) <= 2)
                return true;

        return false;
    }

    /** The rows an open pop-up's flat items cover in one column of a picture, top to bottom; empty
        when that column holds no such run of greys. Rows in chooserRows are not read: the pop-up
        lies above or below its chooser, whose own greys would otherwise lengthen the run. */
    inline juce::Range<int> popupRows (const juce::Image& picture, int x, juce::Range<int> chooserRows = {})
    {
        int top = -1, bottom = -1, count = 0;

        for (int y = 0; y < picture.getHeight(); ++y)
            if (! chooserRows.contains (y) && isPopupGrey (picture.getPixelAt (x, y)))
            {
                if (top < 0)
                    top = y;
                bottom = y + 1;
                ++count;
            }

        // Item text crosses the column here and there; stray greys elsewhere do not make a run.
        if (top < 0 || count < (bottom - top) * 3 / 4)
            return {};

        return { top, bottom };
    }

    /** A pop-up as the screen showed it: the column scanned, the rows its items cover there (none
        when it never showed), and when it was first seen. */
    struct ShownPopup
    {
        int column = 0;
        juce::Range<int> rows;
        juce::uint32 seenAtMs = 0;
    };

    /** Clicks a chooser's centre once and waits until its pop-up shows. */
    inline ShownPopup openPopup (EditorSession& session, juce::Rectangle<int> chooser,
                                 juce::Range<int> columns, int minimumRows)
    {
        session.click (chooser.getCentreX(), chooser.getCentreY());
        ShownPopup found;

        EditorSession::waitUntil ([&]
        {
            const auto picture = session.screenshot();
            for (int x = columns.getStart(); x < columns.getEnd(); x += 2)
                if (const auto rows = popupRows (picture, x, chooser.getVerticalRange()); rows.getLength() >= minimumRows)
                {
                    found = { x, rows, juce::Time::getMillisecondCounter() };
                    return true;
                }
            return false;
        });

        return found;
    }

    /** Picks a pop-up item as a person does: rests on it until it lights up. JUCE's menu follows
        the pointer on a 50 ms timer and triggers the item it last highlighted, so a bare click on
        a busy machine can land before the item under the pointer is the highlighted one. The item
        is taken a little inside the pop-up's left edge (its border does not light up), and lit
        once its background there changes.

        JUCE's menu also ignores a button released within 250 ms of its opening, so that the
        release of the click that opened it picks nothing; a person's pick never comes that soon,
        but on an idle machine the test's can. The menu opened before it was seen, so the click
        waits until that long has passed since the sighting: load can only make it later. */
    inline void pickPopupItem (EditorSession& session, const ShownPopup& popup, int y)
    {
        constexpr juce::uint32 releasesIgnoredAfterOpeningMs = 250, clockMarginMs = 10;

        const juce::Rectangle<int> strip (popup.column + 2, y - 1, 10, 3);
        const auto unlit = session.screenshot().getClippedImage (strip).createCopy();
        const auto lit = [&]
        {
            const auto now = session.screenshot().getClippedImage (strip);
            return now.isValid() && ! EditorSession::samePixels (now, unlit);
        };

        session.moveTo (strip.getCentreX(), y);
        EXPECT_TRUE (EditorSession::waitUntil (lit)) << "the item never lit up";

        const auto picksFrom = popup.seenAtMs + releasesIgnoredAfterOpeningMs + clockMarginMs;
        if (const auto now = juce::Time::getMillisecondCounter(); now < picksFrom)
            juce::Thread::sleep ((int) (picksFrom - now));

        session.click (strip.getCentreX(), y);
    }
}

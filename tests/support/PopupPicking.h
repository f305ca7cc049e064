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

    /** Clicks a chooser's centre once and waits until its pop-up shows; returns the column scanned
        and the rows the pop-up's items cover there (none when it never showed). */
    inline std::pair<int, juce::Range<int>> openPopup (EditorSession& session, juce::Rectangle<int> chooser,
                                                       juce::Range<int> columns, int minimumRows)
    {
        session.click (chooser.getCentreX(), chooser.getCentreY());
        std::pair<int, juce::Range<int>> found;

        EditorSession::waitUntil ([&]
        {
            const auto picture = session.screenshot();
            for (int x = columns.getStart(); x < columns.getEnd(); x += 2)
                if (const auto rows = popupRows (picture, x, chooser.getVerticalRange()); rows.getLength() >= minimumRows)
                {
                    found = { x, rows };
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
        once its background there changes. */
    inline void pickPopupItem (EditorSession& session, int popupLeft, int y)
    {
        const juce::Rectangle<int> strip (popupLeft + 2, y - 1, 10, 3);
        const auto unlit = session.screenshot().getClippedImage (strip).createCopy();
        const auto lit = [&]
        {
            const auto now = session.screenshot().getClippedImage (strip);
            return now.isValid() && ! EditorSession::samePixels (now, unlit);
        };

        session.moveTo (strip.getCentreX(), y);
        EXPECT_TRUE (EditorSession::waitUntil (lit)) << "the item never lit up";
        session.click (strip.getCentreX(), y);
    }
}

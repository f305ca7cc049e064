/*
 * Tests the pop-up choosers for UI size, oversampling and dither without showing a real menu. The
 * menu is built with createPopupMenu and walked, and results are fed in through popupClosed or
 * through callbacks from createResultCallback. A result is an item id, one above the entry index;
 * 0 and any id that names no entry count as a dismissal. Other tests check that
 * setChoiceParameterIndex writes only valid choice indices, that only a left press opens a
 * chooser, and how the first footer entry and the scale change the drawing.
 */
#include "ComponentTestSupport.h"
#include "controls/PopupChoosers.h"

using testing_support::snapshot;

using testing_support::hostValue;
using testing_support::mouseEventAt;

class PopupChooserTest : public ProcessorComponentTest
{
protected:
    /** The custom items of a chooser's pop-up, in menu order. */
    static juce::Array<ChooserPopupItem*> itemsOf (juce::PopupMenu& menu, juce::Array<int>* ids = nullptr)
    {
        juce::Array<ChooserPopupItem*> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            // The cast gives null for an item without a ChooserPopupItem, which keeps one slot per
            // menu item so the caller can assert each one is non-null.
            items.add (dynamic_cast<ChooserPopupItem*> (it.getItem().customComponent.get()));
            if (ids != nullptr)
                ids->add (it.getItem().itemID);
        }

        return items;
    }
};

TEST_F (PopupChooserTest, EntriesAndTheirCurrentMark)
{
    CustomSizeComboBox size;
    CustomOSComboBox oversampling;
    CustomDitherComboBox dither;

    struct Case { PopupChooser* chooser; juce::StringArray entries; int current; };
    const Case cases[] {
        { &size, { "60%", "80%", "100%", "120%", "140%", "160%", "180%", "200%" }, 2 },
        { &oversampling, { "OFF", "2x", "4x", "8x", "16x", "32x" }, 0 },
        { &dither, { "NONE", "NEUTRAL", "HYPED", "OPTIMIZED" }, 0 },
    };

    for (const auto& c : cases)
    {
        auto menu = c.chooser->createPopupMenu();
        juce::Array<int> ids;
        const auto items = itemsOf (menu, &ids);

        ASSERT_EQ (items.size(), c.entries.size());
        for (int i = 0; i < items.size(); ++i)
        {
            ASSERT_NE (items[i], nullptr);
            // Ids run from 1, so entry i has id i + 1 and 0 stays free for a dismissed menu.
            EXPECT_EQ (ids[i], i + 1);
            EXPECT_EQ (items[i]->text, c.entries[i]);
            EXPECT_EQ (items[i]->isCurrent, i == c.current) << c.entries[i];
        }
    }

    // An index outside the entries marks none and shows no value.
    oversampling.selectedIndex = 9;
    auto menu = oversampling.createPopupMenu();
    for (auto* item : itemsOf (menu))
        EXPECT_FALSE (item->isCurrent);
}

TEST_F (PopupChooserTest, AChoiceReportsItsIndexAfterTheAnchorIsGone)
{
    CustomOSComboBox chooser;
    juce::Array<int> reported;
    bool anchorGoneWhenReported = false;
    chooser.onChange = [&] (int index)
    {
        reported.add (index);
        anchorGoneWhenReported = chooser.getPopupAnchor() == nullptr;
    };

    struct Case { int start, result; int selectedAfter; juce::Array<int> reports; };
    // Result 4 names entry 3, 8x. Results 0, 7 (past the six ids) and -2 leave selectedIndex where
    // it was and report nothing.
    const Case cases[] {
        { 0, 4, 3, { 3 } },        // 8x
        { 3, 4, 3, { 3 } },        // the entry already chosen still reports
        { 3, 0, 3, {} },           // dismissed
        { 3, 7, 3, {} },           // an id naming no entry is a dismissal
        { 3, -2, 3, {} },
    };

    for (const auto& c : cases)
    {
        reported.clear();
        chooser.selectedIndex = c.start;
        chooser.popupClosed (c.result);

        EXPECT_EQ (chooser.selectedIndex, c.selectedAfter) << c.result;
        EXPECT_EQ (reported, c.reports) << c.result;
        EXPECT_FALSE (chooser.isPopupOpen());
    }

    // Holds what the last report saw: the anchor was already gone when onChange ran.
    EXPECT_TRUE (anchorGoneWhenReported);
}

TEST_F (PopupChooserTest, ChoiceIndicesWriteTheirParameterAndOthersWriteNothing)
{
    auto& state = processor->apvts;
    testing_support::setHostValue (*processor, "oversampling", 1.0f);
    testing_support::setHostValue (*processor, "ditherMode", 0.0f);

    struct Case { const char* id; int index; bool writes; float expected; };
    // Oversampling accepts indices 0..5 and dither 0..3, so 6, -1 and 4 are refused and the
    // parameter keeps the last accepted value. An unknown id and a non-choice parameter are
    // refused too.
    const Case cases[] {
        { "oversampling", 3, true, 3.0f }, { "oversampling", 5, true, 5.0f }, { "oversampling", 0, true, 0.0f },
        { "oversampling", 6, false, 0.0f }, { "oversampling", -1, false, 0.0f },
        { "ditherMode", 2, true, 2.0f }, { "ditherMode", 4, false, 2.0f },
        { "noSuchParameter", 1, false, 0.0f }, { "threshold", 1, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (setChoiceParameterIndex (state, c.id, c.index), c.writes) << c.id << " " << c.index;
        // An unknown id has no value to read, and threshold is not compared.
        if (state.getParameter (c.id) != nullptr && juce::String (c.id) != "threshold")
            EXPECT_EQ (hostValue (*processor, c.id), c.expected) << c.id << " " << c.index;
    }
}

TEST_F (PopupChooserTest, OnlyALeftPressCounts)
{
    juce::Component parent;
    CustomDitherComboBox chooser;
    parent.addAndMakeVisible (chooser);
    chooser.setBounds (635, 651, 122, 13);

    chooser.mouseDown (mouseEventAt (chooser, { 5, 5 }, juce::ModifierKeys::rightButtonModifier));
    chooser.mouseDown (mouseEventAt (chooser, { 5, 5 }, juce::ModifierKeys::middleButtonModifier));
    EXPECT_FALSE (chooser.isPopupOpen());
    // The parent still holds only the chooser, so no pop-up anchor was added beside it.
    EXPECT_EQ (parent.getNumChildComponents(), 1);
}

TEST_F (PopupChooserTest, LateMenuAnswersDoNothing)
{
    int reports = 0;
    auto chooser = std::make_unique<CustomOSComboBox>();
    chooser->onChange = [&] (int) { ++reports; };

    // An answer for an earlier opening is stale once the chooser was opened again.
    auto earlier = chooser->createResultCallback();
    // Each new callback makes any earlier one stale. Only latest acts, and its result 4 selects
    // index 3.
    auto latest = chooser->createResultCallback();
    earlier (4);
    EXPECT_EQ (reports, 0);
    latest (4);
    EXPECT_EQ (reports, 1);
    EXPECT_EQ (chooser->selectedIndex, 3);

    // An answer arriving after the editor (and the chooser) closed is dropped.
    auto orphan = chooser->createResultCallback();
    chooser.reset();
    // The callback outlives the chooser and must do nothing when called after the chooser is
    // destroyed.
    orphan (2);
    EXPECT_EQ (reports, 1);
}

TEST_F (PopupChooserTest, FooterChoosersDimTheirFirstEntry)
{
    CustomOSComboBox oversampling;
    CustomDitherComboBox dither;

    for (PopupChooser* chooser : { (PopupChooser*) &oversampling, (PopupChooser*) &dither })
    {
        chooser->setBounds (0, 0, 122, 14);

        auto brightest = [&]
        {
            const auto picture = snapshot (*chooser);
            float best = 0.0f;
            // Only pixels above alpha 160 count, so faint antialiased edges are left out of the
            // brightest value.
            for (int y = 0; y < picture.getHeight(); ++y)
                for (int x = 0; x < picture.getWidth(); ++x)
                    if (picture.getPixelAt (x, y).getAlpha() > 160)
                        best = juce::jmax (best, picture.getPixelAt (x, y).getBrightness());
            return best;
        };

        chooser->selectedIndex = 0;
        // With the first entry shown, the brightest text reaches only about 142/255; with entry 2
        // it reaches full brightness.
        EXPECT_NEAR (brightest(), 142.0f / 255.0f, 0.01f);
        chooser->selectedIndex = 2;
        EXPECT_NEAR (brightest(), 1.0f, 0.01f);
    }
}

TEST_F (PopupChooserTest, UiScaleFontsAndItemsFollowTheScale)
{
    CustomSizeComboBox chooser;
    chooser.setScale (2.0f);
    EXPECT_NEAR (chooser.prefixFont.getHeightInPoints(), 23.6f, 0.01f);
    EXPECT_NEAR (chooser.numberFont.getHeightInPoints(), 23.14f, 0.01f);

    // Items built after setScale take the scale as well: an item's ideal height at scale 2 is 40.
    auto menu = chooser.createPopupMenu();
    int w = 0, h = 0;
    itemsOf (menu)[0]->getIdealSize (w, h);
    EXPECT_EQ (h, 40);
}

#include "EditorSession.h"
#include "ProductLayout.h"
#include "ScreenCapture.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int windowTimeoutMs = EditorSession::stateTimeoutMs;

    /** The window manager's stacking order of its clients, bottom first. */
    juce::Array<juce::uint64> stackingOrder()
    {
        juce::ChildProcess xprop;
        juce::Array<juce::uint64> windows;

        if (! xprop.start (juce::StringArray { "xprop", "-root", "_NET_CLIENT_LIST_STACKING" }))
            return windows;

        const auto ids = xprop.readAllProcessOutput().fromFirstOccurrenceOf ("#", false, false);

        for (auto id : juce::StringArray::fromTokens (ids, ", \n", {}))
            if (id.startsWith ("0x"))
                windows.add ((juce::uint64) id.substring (2).getHexValue64());

        return windows;
    }

    /** The window a window names as its owner (WM_TRANSIENT_FOR), 0 when none. */
    juce::uint64 ownerNamedBy (const juce::String& windowId)
    {
        juce::ChildProcess xprop;

        if (! xprop.start (juce::StringArray { "xprop", "-id", windowId, "WM_TRANSIENT_FOR" }))
            return 0;

        const auto owner = xprop.readAllProcessOutput().fromFirstOccurrenceOf ("# 0x", false, false).trim();
        return (juce::uint64) owner.getHexValue64();
    }

    int placeInStack (const juce::Array<juce::uint64>& stack, const juce::String& windowId)
    {
        return stack.indexOf ((juce::uint64) windowId.getLargeIntValue());
    }
}

/** The preset window's dialogs as a person meets them in the real editor: what the window manager
    shows on top, and where a click on the screen lands. The parameter is the editor's scale. */
class DialogStackingWindowTest : public ::testing::TestWithParam<float>
{
protected:
    void SetUp() override
    {
        if (const auto reason = EditorSession::unavailableReason(); reason.isNotEmpty())
            GTEST_SKIP() << reason;
    }

    /** Presses Save, types the name as soon as the name dialog has the keyboard and presses OK;
        returns the name dialog's window. */
    juce::String saveAs (const juce::String& name)
    {
        session.clickIn (presetWindow, layout.presetWindowSaveButton (scale).x, layout.presetWindowSaveButton (scale).y);
        const auto nameDialog = session.findWindow ("Save", windowTimeoutMs);

        if (nameDialog.isEmpty() || ! session.waitForFocus (nameDialog))
            return {};

        session.type (name);
        session.clickIn (nameDialog, layout.nameDialogOkButton (scale).x, layout.nameDialogOkButton (scale).y);
        return nameDialog;
    }

    ProductLayout layout;
    EditorSession session;
    juce::String presetWindow;
    float scale = 1.0f;
};

// Save "Mix1", close "Preset Saved", save "Mix1" again: "Preset Already Exists" opens above the
// still visible name dialog, and a click where it is seen on the screen answers it.
TEST_P (DialogStackingWindowTest, TheQuestionOverTheNameDialogIsOnTopAndAnswersTheClick)
{
    session.writeSetting ("pluginSizeScaler", juce::String (GetParam(), 1));
    ASSERT_TRUE (session.start ({ "--signal", "silence" })) << session.transcript();

    session.refreshGeometry();   // the window manager's frame moves the editor after it is shown
    const auto presetName = layout.mainPanel (session.windowArea()).presetNameButton.getCentre();
    session.click (presetName.x, presetName.y);
    presetWindow = session.findWindow ("Preset Manager", windowTimeoutMs);
    ASSERT_TRUE (presetWindow.isNotEmpty()) << session.transcript();
    scale = juce::jlimit (0.6f, 2.0f, (float) session.screenArea (presetWindow).getWidth() / 520.0f);
    EXPECT_EQ (ownerNamedBy (presetWindow), (juce::uint64) session.windowId().fromFirstOccurrenceOf ("0x", false, true).getHexValue64())
        << "the preset window does not name the host's window as its owner";

    const auto mix1 = session.userPresetFolder().getChildFile ("Mix1.xml");
    ASSERT_TRUE (saveAs ("Mix1").isNotEmpty()) << session.transcript();
    ASSERT_TRUE (EditorSession::waitForFile (mix1)) << session.transcript();

    const auto saved = session.findWindow ("Preset Saved", windowTimeoutMs);
    ASSERT_TRUE (saved.isNotEmpty()) << session.transcript();
    session.clickIn (saved, layout.messageDialogFirstButton (scale).x, layout.messageDialogFirstButton (scale).y);
    ASSERT_TRUE (session.waitUntilGone ("Preset Saved")) << session.transcript();

    ASSERT_TRUE (session.set ("Release", "37")) << session.transcript();   // so that a replaced file reads differently
    const auto firstSave = mix1.loadFileAsString();

    const auto nameDialog = saveAs ("Mix1");
    ASSERT_TRUE (nameDialog.isNotEmpty()) << session.transcript();
    const auto question = session.findWindow ("Preset Already Exists", windowTimeoutMs);
    ASSERT_TRUE (question.isNotEmpty()) << session.transcript();
    ASSERT_TRUE (session.waitForFocus (question)) << "the question never took the keyboard";

    const auto stack = stackingOrder();
    EXPECT_EQ (placeInStack (stack, question), stack.size() - 1) << "the question is not on top";
    EXPECT_GT (placeInStack (stack, question), placeInStack (stack, nameDialog));
    EXPECT_GT (placeInStack (stack, nameDialog), placeInStack (stack, presetWindow));
    EXPECT_GE (placeInStack (stack, presetWindow), 0);
    EXPECT_EQ (ownerNamedBy (question), (juce::uint64) nameDialog.getLargeIntValue());

    const auto seen = session.screenArea (presetWindow).getUnion (session.screenArea (nameDialog))
                                                       .getUnion (session.screenArea (question));
    EditorSession::keepPicture (ScreenCapture().capture (seen.expanded (8)), "question-over-name-dialog-" + juce::String (GetParam(), 1));

    // Replace, clicked at its place on the screen (the pointer goes there, not to a window id): the
    // click lands on the question, which closes and rewrites the file.
    const auto replace = layout.messageDialogFirstButton (scale);
    session.clickIn (question, replace.x, replace.y);

    EXPECT_TRUE (session.waitUntilGone ("Preset Already Exists")) << session.transcript();
    EXPECT_TRUE (EditorSession::waitForFile (mix1, [&] (auto& text) { return text != firstSave; })) << "Mix1.xml was not replaced";
    EXPECT_TRUE (session.findWindow ("Preset Saved", windowTimeoutMs).isNotEmpty()) << session.transcript();

    EXPECT_TRUE (session.close()) << session.transcript();
}

INSTANTIATE_TEST_SUITE_P (Scales, DialogStackingWindowTest, ::testing::Values (1.0f, 2.0f),
                          [] (const auto& info) { return info.param < 1.5f ? "AtOne" : "AtTwo"; });

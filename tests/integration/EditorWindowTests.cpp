#include "EditorSession.h"

#include <gtest/gtest.h>

namespace
{
    /** True when the picture is one flat colour (black, white or anything else): nothing was drawn. */
    bool isBlank (const juce::Image& image)
    {
        if (! image.isValid())
            return true;

        float darkest = 1.0f, brightest = 0.0f;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
            {
                const auto brightness = image.getPixelAt (x, y).getPerceivedBrightness();
                darkest = juce::jmin (darkest, brightness);
                brightest = juce::jmax (brightest, brightness);
            }

        return brightest - darkest < 0.03f;
    }
}

class EditorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto reason = EditorSession::unavailableReason(); reason.isNotEmpty())
            GTEST_SKIP() << reason;
    }
};

TEST_F (EditorWindowTest, OpensDrawsReopensAndClosesCleanly)
{
    EditorSession session;
    ASSERT_TRUE (session.start()) << session.transcript();
    EXPECT_GE (session.windowArea().getWidth(), 486) << session.transcript();
    EXPECT_GE (session.windowArea().getHeight(), 402) << session.transcript();

    const auto shot = session.screenshot();
    ASSERT_TRUE (shot.isValid()) << session.transcript();
    EXPECT_EQ (shot.getBounds(), session.windowArea().withZeroOrigin());
    EXPECT_FALSE (isBlank (shot));

    // The host answers while the editor is open and the audio plays.
    auto params = session.params();
    EXPECT_EQ (params.size(), 20u) << session.transcript();
    ASSERT_TRUE (session.set ("Mode", "Hot"));
    EXPECT_EQ (session.params()["Mode"].text, "Hot");

    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (session.closeEditor()) << session.transcript();
        ASSERT_TRUE (session.openEditor()) << session.transcript();
    }

    EXPECT_FALSE (isBlank (session.screenshot()));
    EXPECT_TRUE (session.close()) << session.transcript();
    EXPECT_FALSE (session.isRunning());
    EXPECT_TRUE (session.leftoverProcesses().isEmpty()) << session.leftoverProcesses().joinIntoString (", ");
}

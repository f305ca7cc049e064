#include "DisplayTurn.h"
#include "TestEnvironment.h"
#include "editor/CorvaneAudioProcessorEditor.h"
#include "processor/CorvaneAudioProcessor.h"

#include <atomic>

/** Two instances in one process, as a host with the plug-in on two tracks has them. */
class EditorLifetimeTest : public MessageLoopTest
{
protected:
    static void SetUpTestSuite()
    {
        first = new CorvaneAudioProcessor();
        second = new CorvaneAudioProcessor();
    }

    static void TearDownTestSuite()
    {
        delete second;
        delete first;
        second = first = nullptr;
    }

    static bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

    /** Opens and closes the editors of both instances several times, in windows of their own when
        onDesktop, so that their OpenGL contexts really start and stop. */
    void openAndCloseRepeatedly (bool onDesktop);

    static inline CorvaneAudioProcessor* first = nullptr;
    static inline CorvaneAudioProcessor* second = nullptr;
};

void EditorLifetimeTest::openAndCloseRepeatedly (bool onDesktop)
{
    // Windows of ours would take the focus and the clicks of another process's window test.
    std::unique_ptr<testing_support::ScopedDisplayTurn> turn;
    if (onDesktop)
        turn = std::make_unique<testing_support::ScopedDisplayTurn>();

    for (int round = 0; round < 4; ++round)
    {
        auto a = std::make_unique<CorvaneAudioProcessorEditor> (*first, first->apvts);
        auto b = std::make_unique<CorvaneAudioProcessorEditor> (*second, second->apvts);

        for (auto* editor : { a.get(), b.get() })
        {
            if (onDesktop)
            {
                editor->setTopLeftPosition (40 + 60 * round, 40);
                editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            }

            editor->setVisible (true);
        }

        pumpMessages (onDesktop ? 400 : 50);

        for (auto* editor : { a.get(), b.get() })
        {
            EXPECT_EQ (editor->getPanel().getBounds(), editor->getLocalBounds());
            if (onDesktop)
                EXPECT_NE (editor->getPeer(), nullptr);
        }

        // Close in a different order each round; one of them while the other keeps running.
        if (round % 2 == 0)
            a.reset();
        else
            b.reset();

        pumpMessages (50);
    }

    pumpMessages (100);
}

TEST_F (EditorLifetimeTest, EditorsOfTwoInstancesOpenAndCloseRepeatedly)
{
    openAndCloseRepeatedly (false);
}

// Real OpenGL contexts sharing JUCE's render thread: closing one must not leave that thread
// holding it (it used to crash in glXMakeCurrent when the other instance drew next).
TEST_F (EditorLifetimeTest, EditorsOfTwoInstancesOpenAndCloseRepeatedlyInWindows)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-display.sh)";

    openAndCloseRepeatedly (true);
}

#if defined (__GLIBC__)
namespace
{
    std::atomic<int> heapTrims { 0 };
}

// Stands in for glibc's: a trim walks every arena of the host's heap, holding each one's lock.
extern "C" int malloc_trim (size_t)
{
    ++heapTrims;
    return 0;
}

// The plug-in gives back only what is its own: neither a closing editor nor a first frame trims
// the heap the host and its other plug-ins share.
TEST_F (EditorLifetimeTest, ClosingEditorsLeaveTheHostsHeapAlone)
{
    const auto trimsBefore = heapTrims.load();
    openAndCloseRepeatedly (hasDisplay());
    EXPECT_EQ (heapTrims.load(), trimsBefore);
}
#endif

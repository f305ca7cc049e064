#include "TestEnvironment.h"

int main (int argc, char** argv)
{
    // The whole run gets a private home before JUCE caches any folder.
    testing_support::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

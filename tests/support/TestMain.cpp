#include "ChildProcess.h"
#include "TestEnvironment.h"

int main (int argc, char** argv)
{
    // A routine in a child process keeps the environment its test gave it.
    if (auto exitCode = testing_support::runChildRoutineIfAsked (argc, argv))
        return *exitCode;

    // The whole run gets a private home before JUCE caches any folder.
    testing_support::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

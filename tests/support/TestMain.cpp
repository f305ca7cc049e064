#include "ChildProcess.h"
#include "TestEnvironment.h"

int main (int argc, char** argv)
{
    // A routine in a child process keeps the environment its test gave it.
    if (auto exitCode = testing_support::runChildRoutineIfAsked (argc, argv))
        return *exitCode;

    // The whole run gets a private home before JUCE caches any folder.
    testing_support::ScopedTemporaryHome home;

   #if defined (__SANITIZE_ADDRESS__)
    // JUCE learns the device's id once per process by forking "cat" and "lscpu", and the child
    // allocates before it runs them. This GCC's AddressSanitizer takes no lock of its allocator
    // around a fork: one while another thread allocates can leave that child waiting for good,
    // and every asker of the id with it. So it is learnt here, before any thread is started.
    juce::SystemStats::getUniqueDeviceID();
   #endif

    juce::ScopedJuceInitialiser_GUI juce;

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

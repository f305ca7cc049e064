#pragma once

#include <vector>

/** X errors on the plug-in's own display connection are logged to the error stream and survived,
    as JUCE ignores them itself in a standalone program but not in a plug-in. Its window code can
    still race the window manager (the tree walk to a frame that was just destroyed); the errors
    that follow are harmless, but the handler in a plug-in is the host's, often Xlib's default,
    which ends the process. Errors on other connections go to the handler that was set before, so
    the host keeps its own for its own windows. Does nothing where there is no X. */
namespace OwnXErrors
{
    /** Installs the handler once per process, until JUCE's GUI shuts down. Message thread only;
        call it before any OpenGL context of ours exists, since Mesa swaps the process's handler
        for a moment on its render thread. */
    void ignore();

    /** How many errors on the plug-in's own connection were survived in this process so far: all,
        or those of one X error code (BadMatch, BadWindow ...). */
    int survivedSoFar (int errorCode = -1);

    struct Survived
    {
        int errorCode;
        unsigned long resource;
    };

    /** The first 64 errors survived in this process, oldest first. A window of another client
        (the window manager's frames above all) can go at any moment, so JUCE's own walk from the
        focused window up to the root meets a BadWindow now and then however careful our code is;
        the resource tells those apart from errors on windows of ours. */
    std::vector<Survived> firstSurvived();
}

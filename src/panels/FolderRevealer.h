#pragma once

#include <juce_core/juce_core.h>

/** Opens a folder in the system's file manager without a shell: on Linux "xdg-open" is started
    with the path as its one argument. False when it could not be started. */
bool revealFolderInFileManager (const juce::File& folder);

/*
 * Serves text on the X clipboard through an xclip child process. hold writes the text to a
 * temporary file, starts xclip on that file, and polls with a second xclip until the clipboard
 * reads back the same text. release ends the serving child.
 */
#include "ClipboardOwner.h"
#include "DisplayTurn.h"
#include "EditorSession.h"

#include <fcntl.h>
#include <unistd.h>

using namespace testing_support;

namespace
{
    const juce::StringArray clipboardAsUtf8 { "-selection", "clipboard", "-t", "UTF8_STRING" };

    juce::String readClipboard()
    {
        juce::StringArray arguments { "xclip" };
        arguments.addArray (clipboardAsUtf8);
        arguments.add ("-o");

        return runCommand (arguments).output;
    }
}

ClipboardOwner::~ClipboardOwner()
{
    release();
}

juce::String ClipboardOwner::unavailableReason()
{
    return isOnPath ("xclip") ? juce::String() : "xclip is not installed (the X clipboard needs an owner)";
}

bool ClipboardOwner::hold (const juce::String& text, int timeoutMs)
{
    // Any earlier owner is ended first, so only one xclip serves the selection.
    release();

    if (! textFile.getFile().replaceWithText (text, false, false, nullptr))
        return false;

    // -quiet keeps xclip in the foreground, as this process's child, instead of forking away.
    juce::StringArray arguments { "xclip" };
    arguments.addArray (clipboardAsUtf8);
    arguments.addArray ({ "-quiet", "-i", textFile.getFile().getFullPathName() });

    const auto silent = open ("/dev/null", O_WRONLY | O_CLOEXEC);
    pid = spawnProcess (arguments, {}, -1, silent, silent);

    if (silent >= 0)
        ::close (silent);

    // A pid of zero or less means the spawn failed, and the clipboard is then not polled.
    return pid > 0 && EditorSession::waitUntil ([&] { return readClipboard() == text; }, timeoutMs);
}

void ClipboardOwner::release()
{
    endProcess (pid);
}

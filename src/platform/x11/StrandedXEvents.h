#pragma once

/** Another thread's round trip on the X connection the editor shares (the OpenGL renderer's buffer
    swaps make them) reads the events that arrived meanwhile into Xlib's queue and leaves the
    connection's socket empty. The host's run loop waits on that socket, so such an event (a click
    with the pointer held still) would wait there until the next input arrives. Called on the
    message thread, this hands events waiting in the queue to JUCE's own dispatcher. */
namespace StrandedXEvents
{
    void deliver();
}

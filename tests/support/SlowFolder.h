#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace testing_support
{
    /** A folder's files shown at a mount point by vantrel-slowfs: every operation there (a look-up,
        a listing, an open, a read, a write) is answered after the delay, as a network home on a
        slow link answers. Unmounted when it goes. */
    class SlowFolder
    {
    public:
        /** What the folder does with hard links: keeps them as the source's drive does, or refuses
            them as many user-space file systems do (a link as on a read-only drive, a rename
            that must not replace as unknown). */
        enum class Links { kept, refused };

        /** With a log file, each operation the folder is asked is written there as it arrives, a
            line each (see Request). options are the tool's own words, faults counted in operations
            of other processes than this one: "kill=N" kills the process that asks the N-th as it
            asks, as a crash or a power cut would end it (that operation is still carried out);
            "stall=N" stalls the folder as the N-th arrives, as stall() does; "stallat=/NAME" stalls
            it as the first operation on that entry arrives, whoever asks it; "eio=/NAME" makes
            every look at that entry fail with an I/O error; "cache=S" lets the kernel keep names
            and attributes S seconds, as a network drive's client does, so that a change made in
            the source meanwhile is not seen at the mount point. */
        SlowFolder (const juce::File& source, const juce::File& mountPoint, int delayMs, Links links = Links::kept,
                    const juce::File& log = {}, const juce::StringArray& options = {});
        ~SlowFolder();

        /** Whether the mount is in place (the tool built, /dev/fuse there, run as root). */
        bool isMounted() const noexcept   { return mounted; }

        /** Operations wait from now on, as on a drive that stopped answering, until answerAgain;
            the log has a "stalled" line for each as it begins to wait. */
        void stall() const;
        void answerAgain() const;

        /** One operation the folder was asked, as its log has it. */
        struct Request
        {
            int thread = 0;           // the asking thread, as the system numbers threads (gettid)
            juce::String operation;   // "getattr", "readdir", "open", "create", "rename", ..., "stalled"
            juce::String path;        // within the folder: "/a.xml"; "/" for the folder itself

            bool operator== (const Request& other) const;
        };

        /** The operations a log holds, in the order they arrived. */
        static std::vector<Request> requestsIn (const juce::File& log);

        /** How many operations of a log began to wait on a stalled folder. */
        static int stallsIn (const juce::File& log);

    private:
        juce::File mountPoint;
        int pid = -1;
        bool mounted = false;

        JUCE_DECLARE_NON_COPYABLE (SlowFolder)
    };
}

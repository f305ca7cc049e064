#include "XDisplay.h"

#include "OwnXErrors.h"

#if JUCE_LINUX || JUCE_BSD

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>

namespace
{
    // Read on whichever thread Xlib reports an error on.
    std::atomic<::Display*> ownDisplay { nullptr };
    std::atomic<XErrorHandler> previousHandler { nullptr };
    std::array<std::atomic<int>, 256> survivedByCode {};

    // The first errors of the process, whole, for telling whose window an error was on.
    constexpr size_t recordedErrors = 64;
    std::array<std::atomic<int>, recordedErrors> recordedCodes {};
    std::array<std::atomic<unsigned long>, recordedErrors> recordedResources {};
    std::atomic<size_t> recordedCount { 0 };

    int handleError (::Display* display, XErrorEvent* event)
    {
        if (display == ownDisplay.load())
        {
            // Written straight to the error stream: Xlib allows no requests on the display from
            // here, and the plug-in's own logger discards everything.
            ++survivedByCode[event->error_code];

            if (const auto slot = recordedCount.fetch_add (1); slot < recordedErrors)
            {
                recordedCodes[slot] = (int) event->error_code;
                recordedResources[slot] = (unsigned long) event->resourceid;
            }

            std::fprintf (stderr, "Vantrel Cut: X error %d (request %d.%d, resource 0x%lx) on its own window survived\n",
                          (int) event->error_code, (int) event->request_code, (int) event->minor_code,
                          (unsigned long) event->resourceid);
            return 0;
        }

        if (auto previous = previousHandler.load())
            return previous (display, event);

        return 0;
    }

    /** Deleted with JUCE's other GUI singletons when the last plug-in instance goes, before the
        library can be unloaded with the handler still pointing into it. */
    struct InstalledHandler : juce::DeletedAtShutdown
    {
        explicit InstalledHandler (::Display* display)
        {
            ownDisplay = display;
            previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (handleError);
        }

        ~InstalledHandler() override
        {
            auto* symbols = juce::X11Symbols::getInstance();

            // Errors of requests still in flight arrive here rather than at the previous handler.
            if (auto* display = ownDisplay.load())
                symbols->xSync (display, False);

            // Hand back only our own place: a handler set after ours stays.
            auto current = symbols->xSetErrorHandler (previousHandler.load());
            if (current != handleError)
                symbols->xSetErrorHandler (current);

            ownDisplay = nullptr;
            installed = nullptr;
        }

        static inline InstalledHandler* installed = nullptr;
    };
}

void OwnXErrors::ignore()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (InstalledHandler::installed != nullptr)
        return;

    if (auto* display = XDisplay::get())
        InstalledHandler::installed = new InstalledHandler (display);
}

int OwnXErrors::survivedSoFar (int errorCode)
{
    if (errorCode >= 0)
        return errorCode < (int) survivedByCode.size() ? survivedByCode[(size_t) errorCode].load() : 0;

    auto all = 0;
    for (auto& count : survivedByCode)
        all += count.load();

    return all;
}

std::vector<OwnXErrors::Survived> OwnXErrors::firstSurvived()
{
    std::vector<Survived> errors;

    for (size_t i = 0; i < std::min (recordedCount.load(), recordedErrors); ++i)
        errors.push_back ({ recordedCodes[i].load(), recordedResources[i].load() });

    return errors;
}

#else

void OwnXErrors::ignore() {}
int OwnXErrors::survivedSoFar (int) { return 0; }
std::vector<OwnXErrors::Survived> OwnXErrors::firstSurvived() { return {}; }

#endif

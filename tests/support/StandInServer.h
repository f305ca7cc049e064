#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
    /** A stand-in for the maker's web service on 127.0.0.1: a small Python server that this object
        starts on a free port and stops again. It records every request and answers from a script. */
    class StandInServer
    {
    public:
        enum class Protocol { http, https };

        explicit StandInServer (Protocol protocol = Protocol::http);
        ~StandInServer();

        bool isRunning() const                  { return port > 0; }

        /** "http://127.0.0.1:<port>" (or https). */
        juce::String baseAddress() const;

        struct Answer
        {
            int status = 200;
            juce::String body;
            juce::StringPairArray headers;
            double stallSeconds = 0.0;      // wait before answering (nothing is sent meanwhile)
            bool drop = false;              // close the connection without an answer
        };

        static Answer json (const juce::String& body, int status = 200);
        static Answer stall (double seconds);

        /** Answers for one path, given in order; the last one repeats. False when the stand-in did
            not take them (its unscripted 404 would then answer). */
        bool script (const juce::String& path, const juce::Array<Answer>& answers);

        struct Request
        {
            juce::String method, path, body;
            juce::StringPairArray headers;      // names as sent
        };

        /** Every request recorded so far, in order of arrival. */
        juce::Array<Request> requests() const;

        /** Waits until at least count requests were recorded. */
        bool waitForRequests (int count, int timeoutMs = 5000) const;

        /** A loopback address where nothing listens: connections are refused. */
        static juce::String refusedAddress();

    private:
        juce::String control (const juce::String& name, const juce::String& body) const;

        Protocol protocol;
        juce::ChildProcess process;
        int port = 0;
    };
}

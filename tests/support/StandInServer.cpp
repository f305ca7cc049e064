#include "StandInServer.h"

namespace testing_support
{
    StandInServer::StandInServer (Protocol p)
        : protocol (p)
    {
        juce::StringArray command { "/usr/bin/python3", VANTREL_STAND_IN_SERVER };

        // With https the server gets the test certificate and serves TLS; baseAddress switches its
        // scheme to match.
        if (protocol == Protocol::https)
            command.addArray ({ "--tls", VANTREL_TEST_CERTIFICATE });

        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return;

        // The first line is "PORT <n>"; nothing else is ever printed.
        juce::String firstLine;
        char c = 0;

        // Reads one byte at a time until a newline or the end of output, so nothing past the first
        // line is consumed; "PORT 8421" gives port 8421.
        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            firstLine += c;

        if (firstLine.startsWith ("PORT "))
            port = firstLine.substring (5).getIntValue();
    }

    StandInServer::~StandInServer()
    {
        if (! process.isRunning())
            return;

        // Control requests go over plain http only; a TLS stand-in is simply ended.
        if (protocol == Protocol::http)
            control ("shutdown", "{}");

        // Over https it is killed at once; over http it gets three seconds to end after shutdown,
        // then is killed and given one more second.
        if (protocol == Protocol::https || ! process.waitForProcessToFinish (3000))
        {
            process.kill();
            process.waitForProcessToFinish (1000);
        }
    }

    juce::String StandInServer::baseAddress() const
    {
        return juce::String (protocol == Protocol::https ? "https" : "http") + "://127.0.0.1:" + juce::String (port);
    }

    // Only status and body are set; headers, stall and drop keep the defaults Answer gives them.
    StandInServer::Answer StandInServer::json (const juce::String& body, int status)
    {
        Answer answer;
        answer.status = status;
        answer.body = body;
        return answer;
    }

    // Only the stall time is set; status and body keep their defaults.
    StandInServer::Answer StandInServer::stall (double seconds)
    {
        Answer answer;
        answer.stallSeconds = seconds;
        return answer;
    }

    // Each answer becomes an object with status, body, headers, stall and drop, and the list is
    // sent with its path; only a reply of exactly "{}" counts as success, so an empty reply from a
    // stopped server gives false.
    bool StandInServer::script (const juce::String& path, const juce::Array<Answer>& answers)
    {
        juce::Array<juce::var> list;

        for (auto& answer : answers)
        {
            juce::DynamicObject::Ptr object (new juce::DynamicObject());
            juce::DynamicObject::Ptr headers (new juce::DynamicObject());

            for (auto& name : answer.headers.getAllKeys())
                headers->setProperty (name, answer.headers[name]);

            object->setProperty ("status", answer.status);
            object->setProperty ("body", answer.body);
            object->setProperty ("headers", headers.get());
            object->setProperty ("stall", answer.stallSeconds);
            object->setProperty ("drop", answer.drop);
            list.add (object.get());
        }

        juce::DynamicObject::Ptr request (new juce::DynamicObject());
        request->setProperty ("path", path);
        request->setProperty ("answers", list);
        return control ("script", juce::JSON::toString (request.get())) == "{}";
    }

    juce::Array<StandInServer::Request> StandInServer::requests() const
    {
        juce::Array<Request> result;
        const auto list = juce::JSON::parse (control ("requests", {}));

        // A reply that isn't a JSON array, including an empty one, gives no requests.
        if (auto* array = list.getArray())
        {
            for (auto& entry : *array)
            {
                Request request;
                request.method = entry["method"].toString();
                request.path = entry["path"].toString();
                request.body = entry["body"].toString();

                // Headers arrive as [name, value] pairs; set keeps the last value when a name
                // repeats.
                if (auto* headers = entry["headers"].getArray())
                    for (auto& header : *headers)
                        request.headers.set (header[0].toString(), header[1].toString());

                result.add (request);
            }
        }

        return result;
    }

    bool StandInServer::waitForRequests (int count, int timeoutMs) const
    {
        // Polls every 20 ms, each time fetching the whole request list from the server; false once
        // the timeout has passed with fewer than count seen.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (requests().size() < count)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (20);
        }

        return true;
    }

    juce::String StandInServer::refusedAddress()
    {
        // Take a free port from the system and give it back: nothing listens there now.
        juce::StreamingSocket socket;
        // Port 0 makes the system choose a free port; once closed, connecting there is refused.
        socket.createListener (0, "127.0.0.1");
        const auto freePort = socket.getBoundPort();
        socket.close();
        return "http://127.0.0.1:" + juce::String (freePort);
    }

    juce::String StandInServer::control (const juce::String& name, const juce::String& body) const
    {
        if (! isRunning())
            return {};

        auto url = juce::URL (baseAddress() + "/__stand_in/" + name);

        // With a body the request is a POST carrying it; without one no POST data is attached.
        if (body.isNotEmpty())
            url = url.withPOSTData (body);

        auto options = juce::URL::InputStreamOptions (body.isNotEmpty() ? juce::URL::ParameterHandling::inPostData
                                                                         : juce::URL::ParameterHandling::inAddress)
                           .withConnectionTimeoutMs (5000)
                           .withNumRedirectsToFollow (0);

        if (auto stream = url.createInputStream (options))
            return stream->readEntireStreamAsString();

        // No stream (no connection within five seconds, or a failed request) yields an empty
        // string.
        return {};
    }
}

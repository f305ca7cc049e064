#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <mutex>

/** The maker's web service: where it is and which addresses the plug-in may talk to or open. */
namespace WebService
{
    /** Settings key of the service's base address (scheme, host and optional port). */
    inline constexpr const char* baseAddressKey = "webServiceAddress";

    /** True for an https URL, or an http URL on the loopback host, made only of plain URL
        characters, with a host and no user part. */
    bool isAllowedAddress (const juce::String& url);

    /** The full address of a path on the service, or empty when the settings hold no allowed
        base address. */
    juce::String endpoint (const juce::PropertySet* settings, const juce::String& path);

    /** Request headers for a JSON body carrying the caller's key; the caller checks the key. */
    juce::String jsonHeaders (const juce::String& apiKey);
}

/** One web request at a time, cancellable from any thread. Redirects are never followed (the
    requests carry keys) and certificate checks stay on. */
class WebServiceRequest
{
public:
    struct Response
    {
        bool connected = false;     // false: no connection, refused, cancelled or no address
        int statusCode = 0;
        juce::String body;          // at most the given number of bytes, as UTF-8
    };

    /** Sends a GET (postBody empty) or a POST and reads the answer up to maxBodyBytes. Blocks until
        the answer is read, the connection fails, the time-out passes or cancel() is called. */
    Response send (const juce::String& address, const juce::String& postBody, const juce::String& extraHeaders,
                   int connectionTimeoutMs, int maxBodyBytes);

    /** Aborts the request in flight and every later one. */
    void cancel();

private:
    std::mutex streamLock;
    juce::WebInputStream* activeStream = nullptr;
    std::atomic<bool> cancelled { false };
};

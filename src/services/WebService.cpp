/*
 * Decides which web addresses the plug-in may use and sends one request at a time.
 * isAllowedAddress passes only plain-character https URLs, or http URLs on the loopback host, with
 * no user part and a numeric port. endpoint builds an address from the settings and clears it when
 * it fails that check. WebServiceRequest shares a mutex-guarded stream pointer and an atomic flag
 * between send and cancel, so cancel can abort a blocking request from another thread.
 */
#include "WebService.h"

namespace WebService
{
    namespace
    {
        bool isPlainUrlCharacter (juce::juce_wchar c)
        {
            // Only ASCII letters and digits and the listed punctuation pass, so spaces, quotes,
            // backslashes, angle brackets and non-ASCII characters refuse the whole URL.
            return (c < 128 && juce::CharacterFunctions::isLetterOrDigit (c))
                    || juce::String ("-._~:/?#[]@!&=+,;%").containsChar (c);
        }

        bool isLoopbackHost (const juce::String& host)
        {
            return host == "127.0.0.1" || host.equalsIgnoreCase ("localhost") || host == "[::1]";
        }
    }

    bool isAllowedAddress (const juce::String& url)
    {
        if (url.isEmpty() || url.length() > 2048)
            return false;

        for (auto c : url)
            if (! isPlainUrlCharacter (c))
                return false;

        const auto scheme = url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();

        if (! url.contains ("://") || (scheme != "https" && scheme != "http"))
            return false;

        const auto rest = url.fromFirstOccurrenceOf ("://", false, false);
        const auto authorityEnd = rest.indexOfAnyOf ("/?#");
        const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);

        if (authority.isEmpty() || authority.containsChar ('@'))
            return false;

        // A bracketed IPv6 host keeps its closing bracket, so "[::1]:8080" splits into host
        // "[::1]" and port ":8080"; "host:8443" splits into "host" and ":8443".
        const auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                                         : authority.upToFirstOccurrenceOf (":", false, false);
        const auto port = authority.substring (host.length());

        if (host.isEmpty() || (port.isNotEmpty() && (! port.startsWithChar (':') || ! port.substring (1).containsOnly ("0123456789"))))
            return false;

        return scheme == "https" || isLoopbackHost (host);
    }

    juce::String jsonHeaders (const juce::String& apiKey)
    {
        return "Content-Type: application/json\r\nX-API-Key: " + apiKey + "\r\n";
    }

    juce::String endpoint (const juce::PropertySet* settings, const juce::String& path)
    {
        if (settings == nullptr)
            return {};

        auto base = settings->getValue (baseAddressKey).trim();

        // Trailing slashes are dropped so that a path starting with "/" joins the base with a
        // single slash.
        while (base.endsWithChar ('/'))
            base = base.dropLastCharacters (1);

        const auto address = base + path;
        // The base is checked on its own as well, so a path cannot turn a refused base into an
        // allowed address.
        return isAllowedAddress (base) && isAllowedAddress (address) ? address : juce::String();
    }
}

//==============================================================================
WebServiceRequest::Response WebServiceRequest::send (const juce::String& address, const juce::String& postBody,
                                                     const juce::String& extraHeaders, int connectionTimeoutMs,
                                                     int maxBodyBytes)
{
    Response response;

    if (address.isEmpty() || cancelled)
        return response;

    const bool isPost = postBody.isNotEmpty();
    const auto url = isPost ? juce::URL (address).withPOSTData (postBody) : juce::URL (address);

    juce::WebInputStream stream (url, isPost);
    stream.withExtraHeaders (extraHeaders)
          .withConnectionTimeout (connectionTimeoutMs)
          .withNumRedirectsToFollow (0);

    {
        // cancelled is checked again under the lock, so a cancel() that lands between the first
        // check and this point still stops the request before it connects.
        const std::lock_guard<std::mutex> lock (streamLock);

        if (cancelled)
            return response;

        activeStream = &stream;
    }

    if (stream.connect (nullptr) && ! stream.isError() && ! cancelled)
    {
        response.connected = true;
        response.statusCode = stream.getStatusCode();

        juce::MemoryOutputStream body;
        juce::HeapBlock<char> chunk (32768);

        // Each read asks for no more than the space left under maxBodyBytes, so the body never
        // grows past the cap.
        while (! cancelled && (int) body.getDataSize() < maxBodyBytes)
        {
            const auto wanted = juce::jmin (32768, maxBodyBytes - (int) body.getDataSize());
            const auto read = stream.read (chunk, wanted);

            if (read <= 0)
                break;

            body.write (chunk, (size_t) read);
        }

        response.body = body.toUTF8();
    }

    {
        // The pointer is cleared under the lock before the stream goes out of scope, so cancel()
        // never reaches a destroyed stream.
        const std::lock_guard<std::mutex> lock (streamLock);
        activeStream = nullptr;
    }

    if (cancelled)
        response.connected = false;

    return response;
}

void WebServiceRequest::cancel()
{
    const std::lock_guard<std::mutex> lock (streamLock);
    // The flag is never cleared, so every later send on this object returns an empty response at
    // once.
    cancelled = true;

    if (activeStream != nullptr)
        activeStream->cancel();
}

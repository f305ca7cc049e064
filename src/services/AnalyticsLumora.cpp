/*
 * Records usage events as JSON lines in one events file beside the settings file, but only while
 * the user has opted in, and uploads them as one batch from the update thread. logEvent builds an
 * event with newEvent, can add a parameter snapshot, turns it into a line, and appends it under
 * the process-wide eventsMutex. sendPendingEvents takes the file by renaming it and posts it with
 * system info. It then deletes the taken file or appends its lines back. The uploadInProgress flag
 * keeps logEvent from writing while a batch is out, and the destructor writes a final event with
 * the AI use count.
 */
#include "AnalyticsLumora.h"
#include "AnalyticsEvent.h"
#include "UserFolders.h"
#include "io/UntrustedInput.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/DeviceIdentifier.h"
#include "processor/ParameterIDs.h"

namespace
{
    // The API key is read only from the shipped settings and kept only when isPlainKey accepts it;
    // otherwise apiKey stays empty and postAnalytics never sends.
    constexpr const char* apiKeyKey = "analyticsApiKey";

    /** Every host parameter except "globalBypassed" and "oneToOneButton", in the order events list them. */
    const juce::StringArray& snapshotParameterIDs()
    {
        using namespace ParameterIDs;
        // Built once on first call; an ID that apvts does not know is skipped when the snapshot is
        // taken.
        static const juce::StringArray ids { modeChoice, threshold, release, balance, balanceBypassed,
                                             softSat, softSatBypassed, softSatMode, weight, weightBypassed,
                                             width, widthBypassed, stereoLink, matchGainButton, output,
                                             oversampling, truePeakAware, ditherMode };
        return ids;
    }

    juce::String timeStamp()
    {
        // The true argument asks for milliseconds in the ISO 8601 text.
        return juce::Time::getCurrentTime().toISO8601 (true);
    }

    juce::DynamicObject::Ptr newEvent (const juce::String& name, int ordinalNumber)
    {
        juce::DynamicObject::Ptr event (new juce::DynamicObject());
        event->setProperty ("event", name);
        event->setProperty ("ordinal_number", ordinalNumber);
        event->setProperty ("timestamp", timeStamp());
        return event;
    }

    // Letters, digits, '-' and '_' only, and not empty; a key holding a space, '/' or ':' is
    // refused.
    bool isPlainKey (const juce::String& key)
    {
        return key.isNotEmpty() && key.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
    }
}

AnalyticsLumora::AnalyticsLumora (CorvaneAudioProcessor& p)
    : processor (p)
{
    // An unreadable file or a root tag other than PROPERTIES leaves shippedSettings empty.
    if (auto xml = UntrustedInput::readXmlFile (getShippedSettingsFile(), SettingsFile::maxFileBytes))
        if (xml->getTagName() == "PROPERTIES")
            shippedSettings.restoreFromXml (*xml);

    // Opening the store here also loads optedIn from disk.
    getSettings();

    if (const auto key = shippedSettings.getValue (apiKeyKey); isPlainKey (key))
        apiKey = key;
}

AnalyticsLumora::~AnalyticsLumora()
{
    // The lock is held for the whole teardown, so this last line cannot interleave with another
    // instance's append or batch rename.
    const std::lock_guard<std::mutex> lock (eventsMutex);

    // The last word of the instance, written even while it shuts down, but only with consent.
    if (readOptInFromDisk())
    {
        auto event = newEvent ("num_of_ai_use_until_plugin_destructed", ordinalNumber);
        event->setProperty ("num_of_ai_use", numAiUses.load());
        appendLineToFile (AnalyticsEvent::toLine (*event));
    }

    // The raw pointer is cleared before the file it points to is destroyed. The common file goes
    // last because the user file falls back on it.
    userSettings = nullptr;
    settingsFile.reset();
    commonSettings.reset();
}

//==============================================================================
juce::File AnalyticsLumora::getEventsFile()
{
    // Without a home folder there is none: a path built on an empty one would start at the root.
    if (auto* settings = userSettings.load())
        return settings->getFile() == juce::File() ? juce::File() : settings->getFile().getSiblingFile ("analytics.txt");

    // Used before the settings store exists or when it could not be opened.
    const auto folder = UserFolders::specialLocation (juce::File::userApplicationDataDirectory);

    return folder == juce::File() ? juce::File()
                                  : folder.getChildFile ("Application Support").getChildFile ("Orvik Lumora")
                                          .getChildFile ("Vantrel Cut").getChildFile ("analytics.txt");
}

void AnalyticsLumora::logEvent (const juce::String& eventName, bool includeParameters, const juce::String& extra)
{
    // isOptedInNow rereads the consent from disk, so an opt-out made in another instance stops
    // this one too.
    if (processor.isShuttingDown || uploadInProgress || ! isOptedInNow())
        return;

    auto event = newEvent (eventName, ordinalNumber);

    if (includeParameters)
    {
        juce::DynamicObject::Ptr parameters (new juce::DynamicObject());

        for (auto& id : snapshotParameterIDs())
            if (auto* value = processor.apvts.getRawParameterValue (id))
                parameters->setProperty (id, value->load());

        event->setProperty ("parameters", parameters.get());
    }

    // extra holds "name;author". For example, "Bright;Studio" gives preset_name "Bright", or
    // "Bright.xml" for a created preset, and author "Studio". A missing piece reads as an empty
    // string.
    if (eventName == "preset_was_loaded" || eventName == "preset_was_created")
    {
        juce::StringArray pieces;
        pieces.addTokens (extra, ";", ",");

        event->setProperty ("preset_name", eventName == "preset_was_created" ? pieces[0] + ".xml" : pieces[0]);
        event->setProperty ("author", pieces[1]);
    }
    else if (eventName == "parameter_snapshot_minute_after_ai_use")
    {
        // The integrated output loudness is stored as text.
        event->setProperty ("loudness_integrated", juce::String (processor.meters.integratedOut.load()));
    }

    // The line is built outside the mutex. The upload flag is checked again under the lock because
    // an upload may have started after the first check.
    const auto line = AnalyticsEvent::toLine (*event);
    const std::lock_guard<std::mutex> lock (eventsMutex);

    if (! uploadInProgress)
        appendLineToFile (line);
}

void AnalyticsLumora::appendLineToFile (const juce::String& line)
{
    const auto file = getEventsFile();
    file.getParentDirectory().createDirectory();

    // The two extra bytes are the CRLF. For example, a file of 1,048,500 bytes plus a 100-byte
    // line gives 1,048,602, which is over 1,048,576, so the line is dropped.
    const auto bytes = line.getNumBytesAsUTF8() + 2;

    // A machine that never reaches the service must not collect events without bound.
    if (file.exists() && (! file.existsAsFile() || file.getSize() + (juce::int64) bytes > maxEventsFileBytes))
        return;

    // An existing file is opened for appending at its end, so earlier lines stay.
    juce::FileOutputStream out (file);

    if (out.openedOk())
    {
        out.write (line.toRawUTF8(), line.getNumBytesAsUTF8());
        out.write ("\r\n", 2);
    }
}

void AnalyticsLumora::appendEventsBack (const juce::File& takenFile)
{
    juce::String text;

    // Each non-empty trimmed line goes back through appendLineToFile, so the size limit still
    // applies. The taken file is deleted even when it could not be read.
    if (UntrustedInput::readTextFile (takenFile, maxEventsFileBytes, text))
        for (auto& line : juce::StringArray::fromLines (text))
            if (line.trim().isNotEmpty())
                appendLineToFile (line.trim());

    takenFile.deleteFile();
}

// Returns null only when the file cannot be read. Lines that do not parse to an object with both
// "event" and "timestamp" are dropped, and a file with no valid lines gives an empty "events"
// array.
juce::DynamicObject::Ptr AnalyticsLumora::readEventsFile (const juce::File& file)
{
    juce::String text;

    if (! UntrustedInput::readTextFile (file, maxEventsFileBytes, text))
        return nullptr;

    juce::Array<juce::var> events;

    for (auto& line : juce::StringArray::fromLines (text))
    {
        const auto trimmed = line.trim();

        if (trimmed.isEmpty())
            continue;

        const auto event = UntrustedInput::parseJson (trimmed);

        if (auto* object = event.getDynamicObject())
            if (object->hasProperty ("event") && object->hasProperty ("timestamp"))
                events.add (event);
    }

    juce::DynamicObject::Ptr result (new juce::DynamicObject());
    result->setProperty ("events", events);
    return result;
}

bool AnalyticsLumora::shouldStopUploading() const
{
    // An upload stops when the plug-in shuts down or when the running thread has been asked to
    // exit.
    return processor.isShuttingDown || juce::Thread::currentThreadShouldExit();
}

void AnalyticsLumora::sendPendingEvents()
{
    if (shouldStopUploading())
        return;

    // Without a settings store there is no consent to read, so the cached opt-in is cleared and
    // nothing is sent.
    if (getSettings() == nullptr)
    {
        optedIn = false;
        return;
    }

    if (! isOptedInNow())
        return;

    // Set before the batch is taken, so logEvent stops appending during the rename and the post.
    uploadInProgress = true;

    auto hasEvents = [] (const juce::DynamicObject::Ptr& object)
    {
        return object != nullptr && object->getProperty ("events").size() > 0;
    };

    // The batch is taken by renaming the file, so events that other instances append meanwhile
    // go to a new file and nothing is sent twice or lost.
    juce::File taken;
    juce::DynamicObject::Ptr batch;

    {
        const std::lock_guard<std::mutex> lock (eventsMutex);
        const auto file = getEventsFile();

        if (hasEvents (readEventsFile (file)))
        {
            // A fresh Uuid in each name keeps two instances that upload at once from renaming onto
            // the same file.
            const auto candidate = file.getSiblingFile ("analytics." + juce::Uuid().toString() + ".upload");

            if (file.moveFileTo (candidate))
            {
                taken = candidate;
                // The file is read again after the rename, so lines appended between the first
                // read and the rename are part of the batch.
                batch = readEventsFile (taken);
            }
        }

        // A renamed file that holds no valid events is put back line by line and then deleted.
        if (taken != juce::File() && ! hasEvents (batch))
            appendEventsBack (taken);
    }

    if (! hasEvents (batch))
    {
        uploadInProgress = false;
        return;
    }

    // The envelope fields are added to the same object that holds "events".
    batch->setProperty ("api_version", 1);
    batch->setProperty ("product", "Zephel");
    batch->setProperty ("timestamp", timeStamp());
    batch->setProperty ("system_info", getSystemInfo().get());

    const auto body = juce::JSON::toString (juce::var (batch.get()), false, 15);
    // When stopping, no request is made, and the batch counts as unanswered so its events return
    // to the file.
    const bool answered = ! shouldStopUploading() && postAnalytics (body);

    {
        const std::lock_guard<std::mutex> lock (eventsMutex);

        // Only a connected response deletes the batch; any failure appends its lines back for a
        // later upload.
        if (answered)
            taken.deleteFile();
        else
            appendEventsBack (taken);
    }

    uploadInProgress = false;
}

bool AnalyticsLumora::postAnalytics (const juce::String& body)
{
    // The address comes only from shippedSettings. An empty body, address or key returns false
    // without any request.
    const auto address = WebService::endpoint (&shippedSettings, "/analytics/vantrel-cut");

    if (body.isEmpty() || address.isEmpty() || apiKey.isEmpty())
        return false;

    const auto response = uploadRequest.send (address, body, WebService::jsonHeaders (apiKey), 9000, 65536);

    juce::Logger::writeToLog (response.connected ? "response analytics: " + response.body
                                                 : juce::String ("Server Response: ERROR"));
    // Success means only that the server answered; the response body is logged but not checked.
    return response.connected;
}

juce::DynamicObject::Ptr AnalyticsLumora::getSystemInfo() const
{
    juce::DynamicObject::Ptr info (new juce::DynamicObject());
    info->setProperty ("os", juce::SystemStats::getOperatingSystemName());
    info->setProperty ("hardware_code", getDeviceIdentifier());
    info->setProperty ("cpu", juce::SystemStats::getCpuModel());
    info->setProperty ("num_cpus", juce::SystemStats::getNumCpus());
    info->setProperty ("cpu_speed", juce::SystemStats::getCpuSpeedInMegahertz());
    info->setProperty ("ram_size", juce::SystemStats::getMemorySizeInMegabytes());
    info->setProperty ("plugin_version", processor.versionText);
    info->setProperty ("juce_version", juce::SystemStats::getJUCEVersion());
    // Every event batch reports the screen info as unavailable.
    info->setProperty ("screen_info_unavailable", true);
    return info;
}

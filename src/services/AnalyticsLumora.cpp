#include "AnalyticsLumora.h"
#include "UntrustedInput.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
    /** Every host parameter except "globalBypassed" and "oneToOneButton", in the order events list them. */
    const juce::StringArray& snapshotParameterIDs()
    {
        static const juce::StringArray ids { "modeChoice", "threshold", "release", "balance", "balanceBypassed",
                                             "softSat", "softSatBypassed", "softSatMode", "weight", "weightBypassed",
                                             "width", "widthBypassed", "stereoLink", "matchGainButton", "output",
                                             "oversampling", "truePeakAware", "ditherMode" };
        return ids;
    }

    juce::String timeStamp()
    {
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

    juce::String toLine (const juce::DynamicObject::Ptr& object)
    {
        return juce::JSON::toString (juce::var (object.get()), true, 15);
    }
}

AnalyticsLumora::AnalyticsLumora (CorvaneAudioProcessor& p)
    : processor (p)
{
    if (auto xml = UntrustedInput::readXmlFile (getShippedSettingsFile(), SettingsFile::maxFileBytes))
        if (xml->getTagName() == "PROPERTIES")
            shippedSettings.restoreFromXml (*xml);

    getSettings();
}

AnalyticsLumora::~AnalyticsLumora()
{
    const std::lock_guard<std::mutex> lock (eventsMutex);

    // The last word of the instance, written even while it shuts down, but only with consent.
    if (readOptInFromDisk())
    {
        auto event = newEvent ("num_of_ai_use_until_plugin_destructed", ordinalNumber);
        event->setProperty ("num_of_ai_use", numAiUses.load());
        appendLineToFile (toLine (event));
    }

    userSettings = nullptr;
    settingsFile.reset();
    commonSettings.reset();
}

//==============================================================================
juce::File AnalyticsLumora::getEventsFile()
{
    if (auto* settings = userSettings.load())
        return settings->getFile().getSiblingFile ("analytics.txt");

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
             .getChildFile ("Application Support").getChildFile ("Orvik Lumora")
             .getChildFile ("Vantrel Cut").getChildFile ("analytics.txt");
}

void AnalyticsLumora::logEvent (const juce::String& eventName, bool includeParameters, const juce::String& extra)
{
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

    if (eventName == "preset_was_loaded" || eventName == "preset_was_created")
    {
        juce::StringArray pieces;
        pieces.addTokens (extra, ";", ",");

        event->setProperty ("preset_name", eventName == "preset_was_created" ? pieces[0] + ".xml" : pieces[0]);
        event->setProperty ("author", pieces[1]);
    }
    else if (eventName == "parameter_snapshot_minute_after_ai_use")
    {
        event->setProperty ("loudness_integrated", juce::String (processor.meters.integratedOut.load()));
    }

    const auto line = toLine (event);
    const std::lock_guard<std::mutex> lock (eventsMutex);

    if (! uploadInProgress)
        appendLineToFile (line);
}

void AnalyticsLumora::appendLineToFile (const juce::String& line)
{
    const auto file = getEventsFile();
    file.getParentDirectory().createDirectory();

    const auto bytes = line.getNumBytesAsUTF8() + 2;

    // A machine that never reaches the service must not collect events without bound.
    if (file.exists() && (! file.existsAsFile() || file.getSize() + (juce::int64) bytes > maxEventsFileBytes))
        return;

    juce::FileOutputStream out (file);

    if (out.openedOk())
    {
        out.write (line.toRawUTF8(), line.getNumBytesAsUTF8());
        out.write ("\r\n", 2);
    }
}

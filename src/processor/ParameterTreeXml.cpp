#include "ParameterTreeXml.h"

namespace ParameterTreeXml
{
    namespace
    {
        /** JUCE's replaceState applies every child that carries an "id" to the parameter of that id,
            whatever the child's tag. Let only PARAM children through, and only values that read as
            finite numbers, clamped to their parameter's range; a dropped child leaves its parameter
            as it was. */
        void keepOnlyValidParameters (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state)
        {
            for (int i = state.getNumChildren(); --i >= 0;)
            {
                auto child = state.getChild (i);

                if (! child.hasProperty ("id"))
                    continue;

                if (! child.hasType ("PARAM"))
                {
                    state.removeChild (i, nullptr);
                    continue;
                }

                auto* parameter = tree.getParameter (child.getProperty ("id").toString());

                if (parameter == nullptr || ! child.hasProperty ("value"))
                    continue;

                // The same conversion JUCE makes when it applies the value.
                const auto value = (float) child.getProperty ("value");

                if (! std::isfinite (value))
                {
                    state.removeChild (i, nullptr);
                    continue;
                }

                const auto& range = parameter->getNormalisableRange();
                const auto clamped = juce::jlimit (range.start, range.end, value);

                if (clamped != value)
                    child.setProperty ("value", clamped, nullptr);
            }
        }
    }

    bool apply (juce::AudioProcessorValueTreeState& tree, juce::XmlElement& xml)
    {
        const auto type = tree.state.getType().toString();

        if (! xml.getTagName().equalsIgnoreCase (type))
            return false;

        xml.removeAttribute ("earlyBetaVersion");

        // A PARAM tag in another letter case is still a parameter to JUCE: give it its own name.
        for (auto* child : xml.getChildIterator())
            if (child->getTagName().equalsIgnoreCase ("PARAM"))
                child->setTagName ("PARAM");

        xml.setTagName (type);
        auto state = juce::ValueTree::fromXml (xml);
        keepOnlyValidParameters (tree, state);

        // JUCE resets a parameter that the new state lacks to its default: give each missing one
        // its current value instead, so it keeps that value and nothing is reported for it.
        for (const auto& current : tree.copyState())
            if (current.hasType ("PARAM") && ! state.getChildWithProperty ("id", current.getProperty ("id")).isValid())
                state.appendChild (current.createCopy(), nullptr);

        tree.replaceState (state);
        return true;
    }
}

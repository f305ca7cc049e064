#include "UntrustedInput.h"

#include <nlohmann/json.hpp>

namespace UntrustedInput
{
    namespace
    {
        // Deep enough for every answer the service gives and every line of the events file.
        constexpr size_t maxJsonNesting = 32;
        constexpr size_t maxJsonBytes = 1 << 20;

        /** Builds juce::var values from nlohmann's event parser, which reads nesting with a stack of its
            own rather than by recursion. Values come out as JUCE's JSON::parse gives them: objects
            as DynamicObjects (a repeated name keeps its place and takes the last value), whole
            numbers as int when they fit, int64 beyond. Anything JUCE could not hold is refused:
            a nesting deeper than the limit, a text with a zero character, an empty name. */
        class VarBuilder : public nlohmann::json_sax<nlohmann::json>
        {
        public:
            juce::var result;

            bool null() override                        { return add ({}); }
            bool boolean (bool value) override          { return add (value); }
            bool number_float (double value, const std::string&) override   { return add (value); }

            bool number_integer (std::int64_t value) override
            {
                // Only negative numbers arrive here.
                return value > -(std::int64_t (1) << 31) ? add ((int) value) : add ((juce::int64) value);
            }

            bool number_unsigned (std::uint64_t value) override
            {
                if (value < (std::uint64_t (1) << 31))                                      return add ((int) value);
                if (value <= (std::uint64_t) std::numeric_limits<juce::int64>::max())      return add ((juce::int64) value);
                return add ((double) value);
            }

            bool string (std::string& value) override
            {
                juce::String text;
                return toText (value, text) && add (text);
            }

            bool binary (nlohmann::json::binary_t&) override   { return false; }

            bool start_object (std::size_t) override    { return open (new juce::DynamicObject()); }
            bool start_array (std::size_t) override     { return open (juce::Array<juce::var>()); }
            bool end_object() override                  { return close(); }
            bool end_array() override                   { return close(); }

            bool key (std::string& name) override
            {
                juce::String text;

                if (! toText (name, text) || text.isEmpty())
                    return false;

                stack.back().name = text;
                return true;
            }

            bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) override
            {
                return false;
            }

        private:
            struct Level
            {
                juce::var container;
                juce::Identifier name;   // of the next value, in an object
            };

            std::vector<Level> stack;

            static bool toText (const std::string& utf8, juce::String& text)
            {
                if (utf8.find ('\0') != std::string::npos)
                    return false;

                text = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
                return true;
            }

            bool add (juce::var value)
            {
                if (stack.empty())
                    return false;   // JUCE reads an object or an array, never a bare value

                auto& parent = stack.back();

                if (auto* object = parent.container.getDynamicObject())
                    object->setProperty (parent.name, std::move (value));
                else
                    parent.container.append (std::move (value));

                return true;
            }

            bool open (juce::var container)
            {
                if (stack.size() >= maxJsonNesting)
                    return false;

                stack.push_back ({ std::move (container), {} });
                return true;
            }

            bool close()
            {
                auto finished = std::move (stack.back().container);
                stack.pop_back();

                if (stack.empty())
                {
                    result = std::move (finished);
                    return true;
                }

                return add (std::move (finished));
            }
        };
    }

    juce::var parseJson (const void* data, size_t numBytes)
    {
        // nlohmann's reader takes a zero byte for the end of the text; JSON never holds one.
        if (data == nullptr || numBytes > maxJsonBytes || std::memchr (data, 0, numBytes) != nullptr)
            return {};

        const auto* first = static_cast<const char*> (data);
        VarBuilder builder;

        if (! nlohmann::json::sax_parse (first, first + numBytes, &builder))
            return {};

        return builder.result;
    }

    juce::var parseJson (const juce::String& text)
    {
        return parseJson (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
}

/*
 * Turns outside bytes into juce::XmlElement trees, file contents into bytes, and JSON values into
 * text or numbers, refusing anything past fixed limits instead of repairing it. parseXml checks
 * the size, removes any forbidden character references only after the bytes pass isWellFormedUtf8,
 * and hands the result to a fresh XmlTreeBuilder. The builder turns expat's callbacks into a stack
 * of open elements and attaches each element's children when it closes. The file-based readFile
 * looks at an entry before and after opening it and reads in fixed chunks under the byte cap, and
 * readTextFile and readXmlFile are built on top of it.
 */
#include "UntrustedInput.h"
#include "ForbiddenCharacterReferences.h"
#include "EntryStatus.h"

#include <expat.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UntrustedInput
{
    namespace
    {
        /** Builds a juce::XmlElement tree from expat's events, as juce::XmlDocument builds it: text
            that is only white space is left out, a run of text interrupted by comments is one text
            element, and a CDATA section is a text element of its own. Anything that would make the
            document reach beyond its own bytes stops the parser. */
        class XmlTreeBuilder
        {
        public:
            // A builder serves a single document: its stack, root, name table and counters are
            // never reset, so each parse uses a new builder, as parseXml does.
            XmlTreeBuilder()
            {
                // parser is null when XML_ParserCreate fails; no handlers are set and parse then
                // returns null.
                if (parser == nullptr)
                    return;

                XML_SetUserData (parser.get(), this);
                // Parameter entities are never expanded, and every declaration or reference that
                // could pull in other content gets a handler below that stops the parse.
                XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
                XML_SetElementHandler (parser.get(), startElement, endElement);
                XML_SetCharacterDataHandler (parser.get(), characterData);
                XML_SetCdataSectionHandler (parser.get(), startCdata, endCdata);
                XML_SetStartDoctypeDeclHandler (parser.get(), refuseDoctype);
                XML_SetEntityDeclHandler (parser.get(), refuseEntity);
                XML_SetUnparsedEntityDeclHandler (parser.get(), refuseUnparsedEntity);
                XML_SetNotationDeclHandler (parser.get(), refuseNotation);
                XML_SetSkippedEntityHandler (parser.get(), refuseSkippedEntity);
                XML_SetProcessingInstructionHandler (parser.get(), refuseProcessingInstruction);
                XML_SetExternalEntityRefHandler (parser.get(), refuseExternalEntity);
            }

            std::unique_ptr<juce::XmlElement> parse (const char* data, size_t numBytes)
            {
                // The size check here also keeps the int cast in XML_Parse from overflowing.
                if (parser == nullptr || numBytes > maxXmlBytes)
                    return {};

                // The whole buffer is given as the final chunk. A refusal sets refused and stops
                // the parser, and both the status and refused are checked, so either one gives
                // null.
                if (XML_Parse (parser.get(), data, (int) numBytes, XML_TRUE) != XML_STATUS_OK || refused)
                    return {};

                return std::move (root);
            }

        private:
            // An element still being read. Its children wait in the vector until the end tag, when
            // endElement attaches them in order.
            struct OpenElement
            {
                std::unique_ptr<juce::XmlElement> element;
                std::vector<std::unique_ptr<juce::XmlElement>> children;
            };

            static XmlTreeBuilder& of (void* userData)  { return *static_cast<XmlTreeBuilder*> (userData); }

            // Stopping without resume ends the parse. refused also makes later callbacks return
            // early until XML_Parse returns.
            void refuse()
            {
                refused = true;
                XML_StopParser (parser.get(), XML_FALSE);
            }

            // Called only while an element is open, because expat reports no text or CDATA outside
            // the root.
            void addChild (std::unique_ptr<juce::XmlElement> child)
            {
                if (! open.empty())
                    open.back().children.push_back (std::move (child));
            }

            // Text from consecutive characterData calls builds up in text until an element starts
            // or ends or a CDATA section starts. No comment handler is set, so text on both sides
            // of a comment joins into a single run. A run that is only white space is dropped,
            // matching juce::XmlDocument.
            void flushText()
            {
                if (text.empty())
                    return;

                // expat passes UTF-8 because the parser was created for UTF-8, so the bytes decode
                // directly.
                const auto content = juce::String::fromUTF8 (text.data(), (int) text.size());
                text.clear();

                if (content.containsNonWhitespaceChars())
                    addChild (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (content)));
            }

            // The reference stays valid because std::map never moves its entries.
            const juce::String& nameOf (const XML_Char* name)
            {
                // Elements of one document share few names; each is stored once.
                auto [entry, added] = names.try_emplace (name);

                if (added)
                    entry->second = juce::String::fromUTF8 (name);

                return entry->second;
            }

            static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
            {
                auto& self = of (userData);

                if (self.refused)
                    return;

                self.flushText();

                // open.size() is the depth of the new element's parent, so the 65th nested level
                // is refused. The element count is raised before it is compared, so the 10001st
                // element is refused.
                if ((int) self.open.size() >= maxXmlDepth || ++self.numElements > maxXmlElements)
                    return self.refuse();

                auto element = std::make_unique<juce::XmlElement> (self.nameOf (name));

                // expat passes attributes as name, value pairs ended by a null name, so i steps by
                // two. i / 2 is the attribute's position, and the 65th attribute (i == 128) is
                // refused.
                for (int i = 0; attributes[i] != nullptr; i += 2)
                {
                    if (i / 2 >= maxXmlAttributes)
                        return self.refuse();

                    element->setAttribute (juce::Identifier (self.nameOf (attributes[i])), juce::String::fromUTF8 (attributes[i + 1]));
                }

                // The element is pushed even when it has no children, so every start has a
                // matching entry for endElement to pop.
                self.open.push_back ({ std::move (element), {} });
            }

            static void XMLCALL endElement (void* userData, const XML_Char*)
            {
                auto& self = of (userData);

                // Expat still closes an empty-element tag whose start stopped the parse.
                if (self.refused)
                    return;

                self.flushText();

                // This is the element whose end tag this is; its parent, if any, is now
                // open.back().
                auto closed = std::move (self.open.back());
                self.open.pop_back();

                // Prepending keeps each insertion constant in time, where appending walks the list.
                for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
                    closed.element->prependChildElement (child->release());

                // An empty stack means the closed element was the outermost one, so it becomes the
                // result that parse returns.
                if (self.open.empty())
                    self.root = std::move (closed.element);
                else
                    self.addChild (std::move (closed.element));
            }

            static void XMLCALL characterData (void* userData, const XML_Char* characters, int length)
            {
                // Appends without flushing and without checking refused, because text is only used
                // when a start, end or CDATA callback flushes it.
                of (userData).text.append (characters, (size_t) length);
            }

            // Text before the section becomes its own element, so the section's content stays
            // separate.
            static void XMLCALL startCdata (void* userData)
            {
                of (userData).flushText();
            }

            // The section becomes a text element even when it is empty or only white space, unlike
            // text outside CDATA.
            static void XMLCALL endCdata (void* userData)
            {
                auto& self = of (userData);
                self.addChild (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (
                                   juce::String::fromUTF8 (self.text.data(), (int) self.text.size()))));
                self.text.clear();
            }

            static void XMLCALL refuseDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
            {
                of (userData).refuse();
            }

            static void XMLCALL refuseEntity (void* userData, const XML_Char*, int, const XML_Char*, int,
                                              const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
            {
                of (userData).refuse();
            }

            static void XMLCALL refuseUnparsedEntity (void* userData, const XML_Char*, const XML_Char*, const XML_Char*,
                                                      const XML_Char*, const XML_Char*)
            {
                of (userData).refuse();
            }

            static void XMLCALL refuseNotation (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
            {
                of (userData).refuse();
            }

            static void XMLCALL refuseSkippedEntity (void* userData, const XML_Char*, int)
            {
                of (userData).refuse();
            }

            static void XMLCALL refuseProcessingInstruction (void* userData, const XML_Char*, const XML_Char*)
            {
                of (userData).refuse();
            }

            // Returning an error makes expat fail the parse instead of loading the external
            // entity.
            static int XMLCALL refuseExternalEntity (XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
            {
                return XML_STATUS_ERROR;
            }

            // The deleter lets the unique_ptr free the parser on every return path.
            struct ParserFree { void operator() (XML_Parser p) const { XML_ParserFree (p); } };

            // UTF-8 whatever the document declares: other encodings are refused, not converted.
            std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser { XML_ParserCreate ("UTF-8") };
            std::vector<OpenElement> open;
            std::unique_ptr<juce::XmlElement> root;
            std::map<std::string, juce::String> names;
            std::string text;
            int numElements = 0;
            bool refused = false;
        };
    }

    // The size limit is checked here as well as in parse, because the stripping below reserves and
    // copies numBytes bytes.
    std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t numBytes)
    {
        if (data == nullptr || numBytes > maxXmlBytes)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        // Without a forbidden reference the bytes go to expat unchanged, and expat enforces UTF-8
        // itself.
        const auto forbidden = ForbiddenCharacterReferences::find (bytes, numBytes);

        if (forbidden.empty())
            return XmlTreeBuilder().parse (bytes, numBytes);

        // Dropping a reference must not join bytes into a character: a document that is no UTF-8
        // as it stands is refused, as it would be without any reference in it.
        if (! isWellFormedUtf8 (bytes, numBytes))
            return {};

        // Earlier builds wrote such references for stray characters in names: those characters
        // go, the rest of the document is read as it is.
        std::string kept;
        // The copy can only get shorter than the input, so a single reservation is enough.
        kept.reserve (numBytes);
        size_t from = 0;

        // Assumes the references are sorted by position and do not overlap, because from only
        // moves forward. For example, "a&#1;b" with a reference at start 1, length 4 keeps "a" and
        // then "b".
        for (const auto& reference : forbidden)
        {
            kept.append (bytes + from, reference.start - from);
            from = reference.start + reference.length;
        }

        // Keeps the bytes after the last reference, or the whole buffer if that reference ends at
        // the end of the data.
        kept.append (bytes + from, numBytes - from);
        return XmlTreeBuilder().parse (kept.data(), kept.size());
    }

    // Checks each sequence the lead byte starts, and returns false on the first bad byte.
    bool isWellFormedUtf8 (const char* bytes, size_t numBytes) noexcept
    {
        const auto* p = reinterpret_cast<const unsigned char*> (bytes);
        const auto* end = p + numBytes;

        while (p < end)
        {
            const auto lead = *p++;

            if (lead < 0x80)
                continue;

            // The sequence's length, and the range its second byte must lie in, which rules out
            // overlong forms, surrogates and values past U+10FFFF.
            int continuations = 0;
            // Continuation bytes normally lie in 0x80 to 0xBF. Four lead bytes narrow the range
            // for the second byte: E0 needs at least 0xA0 (no overlong form), ED at most 0x9F (no
            // surrogate), F0 at least 0x90 (no overlong form), and F4 at most 0x8F (nothing past
            // U+10FFFF).
            unsigned char low = 0x80, high = 0xbf;

            if (lead >= 0xc2 && lead <= 0xdf)       continuations = 1;
            else if (lead == 0xe0)                  { continuations = 2; low = 0xa0; }
            else if (lead == 0xed)                  { continuations = 2; high = 0x9f; }
            else if (lead >= 0xe1 && lead <= 0xef)  continuations = 2;
            else if (lead == 0xf0)                  { continuations = 3; low = 0x90; }
            else if (lead == 0xf4)                  { continuations = 3; high = 0x8f; }
            else if (lead >= 0xf1 && lead <= 0xf3)  continuations = 3;
            else                                    return false;

            // end - p < continuations catches a sequence cut off by the end. Only the second byte
            // is checked against low and high here.
            if (end - p < continuations || *p < low || *p > high)
                return false;

            // The loop checks the remaining continuation bytes against the 10xxxxxx pattern.
            // Traced for E0 A0 80: A0 passes the range check, p moves to 80, the count drops to 1,
            // 80 passes, and the count drops to 0, so the loop stops.
            for (++p; --continuations > 0; ++p)
                if ((*p & 0xc0) != 0x80)
                    return false;
        }

        return true;
    }

    std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
    {
        // getNumBytesAsUTF8 gives the length without the terminating zero.
        return parseXml (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    FileReading readFile (int folder, const char* name, juce::int64 maxBytes, juce::MemoryBlock& data,
                          const std::function<bool()>& shouldStop, struct stat* opened)
    {
        // An empty shouldStop means the read never stops early.
        const auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };

        if (stopped())
            return FileReading::unreadable;

        // Looked at before it is opened: opening a pipe or a device may wait, or do something.
        struct stat info;

        // Following links, ENOENT can mean the name is missing or a link points nowhere. A second
        // look without following links tells these apart: a dangling link exists as an entry, so
        // it gives unreadable.
        if (! lookAtEntry (folder, name, Links::followed, info))
            return errno == ENOENT && ! lookAtEntry (folder, name, Links::notFollowed, info) ? FileReading::missing : FileReading::unreadable;

        if (! S_ISREG (info.st_mode) || stopped())
            return FileReading::unreadable;

        // Opened without waiting and looked at again once open: a pipe put in the file's place
        // since it was looked at would hold the open, or the first read, until a writer came.
        const auto fd = ::openat (folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            return FileReading::unreadable;

        // From here on the descriptor must be closed, so failures set reading instead of
        // returning.
        auto reading = FileReading::read;

        // The empty name makes lookAtEntry look at the opened descriptor itself, so the type and
        // size checked are those of what was actually opened.
        if (stopped() || ! lookAtEntry (fd, "", Links::followed, info) || ! S_ISREG (info.st_mode))
            reading = FileReading::unreadable;
        else if ((juce::int64) info.st_size > maxBytes)
            reading = FileReading::tooLarge;

        // The file may have grown since it was measured: never read past the cap.
        data.reset();

        // The loop runs only while reading is still read, so a failure found above skips it. The
        // 64 KiB buffer lives on the stack for the length of the loop.
        for (char buffer[65536]; reading == FileReading::read;)
        {
            if (stopped())
            {
                reading = FileReading::unreadable;
                break;
            }

            // O_NONBLOCK was needed only for the open; on a regular file, reads return data or end
            // of file.
            const auto got = ::read (fd, buffer, sizeof (buffer));

            // A read interrupted by a signal is tried again and counts as no failure.
            if (got < 0 && errno == EINTR)
                continue;

            // The cap is checked on the running total. For example, with maxBytes 100000 and a
            // file that grew after it was measured, the second 65536-byte chunk would make 131072,
            // so the result is tooLarge and data keeps only the first chunk. data is left partly
            // filled on any failure.
            if (got < 0)
                reading = FileReading::unreadable;
            else if (got == 0)
                break;
            else if ((juce::int64) data.getSize() + got > maxBytes)
                reading = FileReading::tooLarge;
            else
                data.append (buffer, (size_t) got);
        }

        ::close (fd);

        // opened gets the stat from the descriptor, and only on success.
        if (opened != nullptr && reading == FileReading::read)
            *opened = info;

        // Bytes nobody wants any more are not handed on to be parsed.
        return reading == FileReading::read && stopped() ? FileReading::unreadable : reading;
    }

    FileReading readFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data,
                          const std::function<bool()>& shouldStop)
    {
        // AT_FDCWD with a full path makes openat and the look at the entry work on the whole path.
        return readFile (AT_FDCWD, file.getFullPathName().toRawUTF8(), maxBytes, data, shouldStop);
    }

    bool readTextFile (const juce::File& file, juce::int64 maxBytes, juce::String& text)
    {
        juce::MemoryBlock data;

        if (readFile (file, maxBytes, data) != FileReading::read)
            return false;

        // The size cast to int assumes maxBytes stays within int range.
        text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
        return true;
    }

    std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes)
    {
        juce::MemoryBlock data;
        // parseXml applies its own limit of maxXmlBytes, so a larger maxBytes only changes the
        // result from tooLarge to null.
        return readFile (file, maxBytes, data) == FileReading::read ? parseXml (data.getData(), data.getSize()) : nullptr;
    }

    juce::String textOf (const juce::var& value, int maxLength)
    {
        // Void, objects, arrays and methods give an empty text.
        if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            return value.toString().substring (0, maxLength);

        return {};
    }

    double numberOf (const juce::var& value)
    {
        // Values that are not strings convert directly through juce::var.
        if (! value.isString())
            return (double) value;

        constexpr int maxExponentDigits = 4;
        const auto text = value.toString();

        // Every 'e' or 'E' in the text is checked, not only one in exponent position, so "x
        // e12345" also gives NaN.
        for (auto t = text.getCharPointer(); ! t.isEmpty(); ++t)
        {
            if (*t != 'e' && *t != 'E')
                continue;

            auto digits = t + 1;

            if (*digits == '+' || *digits == '-')
                ++digits;

            // Counts digits after the optional sign. The fifth digit returns NaN, so "1e99999"
            // gives NaN while "1e9999" reaches getDoubleValue.
            for (int count = 0; digits.isDigit(); ++digits)
                if (++count > maxExponentDigits)
                    return std::numeric_limits<double>::quiet_NaN();
        }

        return text.getDoubleValue();
    }
}

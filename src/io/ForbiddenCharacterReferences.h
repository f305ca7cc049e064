#pragma once

#include <cstddef>
#include <vector>

/** Numeric character references to characters XML 1.0 forbids (&#11;, &#x1B;, &#65535;, lone
    surrogates as &#55296;, values past U+10FFFF as &#1114112; ...), which JUCE's XML writer produced
    for such characters in names before every stored text was cleaned of them. Expat refuses them
    and cannot be told otherwise, so they are found here, before it. */
namespace ForbiddenCharacterReferences
{
    struct Span
    {
        size_t start, length;
    };

    /** Where such references stand, in order: only in attribute values and inside the root element's
        content, never in comments, CDATA sections or processing instructions, where they are
        literal text. Finds none in a document that holds a declaration (<!DOCTYPE ...) or an '&'
        that begins no reference: the reader refuses it as it is. One pass over the bytes, without
        recursion; &#0; is left for the reader to refuse. */
    std::vector<Span> find (const char* data, size_t numBytes);
}

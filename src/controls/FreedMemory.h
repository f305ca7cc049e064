#pragma once

#include <cstddef>

/** Memory the plug-in no longer needs, handed back to the system. */
namespace FreedMemory
{
    /** Lets the system drop the resident pages of embedded data that has been decoded or copied
        (the art, the fonts): a page touched again reads back from the plug-in's file. Only whole
        pages of a read-only, file-backed mapping are dropped; data anywhere else is left alone. */
    void dropEmbeddedPages (const void* data, size_t size);
}

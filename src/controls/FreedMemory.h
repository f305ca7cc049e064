#pragma once

#include <cstddef>

/** Memory the plug-in no longer needs, handed back to the system. */
namespace FreedMemory
{
    /** Hands the heap's free pages back once the message thread has finished what it is doing (a
        closing window's teardown, say). A closing editor frees its pictures and the OpenGL
        driver's buffers, partly on the render thread's own heap, and glibc keeps freed pages
        resident: without this every window the user opened would leave its pages in the host,
        and the next window's allocations would land elsewhere. */
    void returnWhenIdle();

    /** Lets the system drop the resident pages of embedded data that has been decoded or copied
        (the art, the fonts): a page touched again reads back from the plug-in's file. Only whole
        pages of a read-only, file-backed mapping are dropped; data anywhere else is left alone. */
    void dropEmbeddedPages (const void* data, size_t size);
}

#pragma once

// Lookups of the embedded resources by name.
namespace EmbeddedAssets
{
    /** The resource's bytes, writing its size; null and 0 for a null, empty or unknown name. */
    const char* findResource (const char* resourceName, int& dataSizeInBytes);

    /** The resource's source file name, or null for an unknown name. */
    const char* findOriginalFileName (const char* resourceName);
}

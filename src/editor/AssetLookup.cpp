/*
 * Guards around the named-resource lookups. findResource zeroes the size first and returns null
 * for a null or empty name without looking it up. findOriginalFileName rejects only a null name.
 */
#include "AssetLookup.h"
#include "EmbeddedAssets.h"

namespace EmbeddedAssets
{
    const char* findResource (const char* resourceName, int& dataSizeInBytes)
    {
        dataSizeInBytes = 0;

        if (resourceName == nullptr || *resourceName == 0)
            return nullptr;

        return getNamedResource (resourceName, dataSizeInBytes);
    }

    const char* findOriginalFileName (const char* resourceName)
    {
        if (resourceName == nullptr)
            return nullptr;

        return getNamedResourceOriginalFilename (resourceName);
    }
}

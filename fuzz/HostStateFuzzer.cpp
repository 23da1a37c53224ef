// Host state: the bytes a host hands back to setStateInformation, as they stand.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    fuzzsupport::processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzsupport::processor().setStateInformation (data, (int) size);
    fuzzsupport::dispatchPendingMessages();
    return 0;
}

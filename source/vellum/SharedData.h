// The skin images shared by every instance in the process.
#pragma once

#include <memory>

class SharedData
{
public:
    /** The process-wide instance: the live one when there is one, otherwise a new one. */
    static std::shared_ptr<SharedData> acquire();
};

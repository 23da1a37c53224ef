// The processor tests build many processors one after another; keeping one skin image set alive
// for the whole run spares each of them the decode that the first processor of a process pays.
#include "common/SkinReady.h"

#include <gtest/gtest.h>

namespace
{
class SharedSkinEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        skin = SharedData::acquire();
        ASSERT_TRUE (testenv::waitForSkin (*skin));
    }

    void TearDown() override { skin.reset(); }

private:
    std::shared_ptr<SharedData> skin;
};

[[maybe_unused]] auto* const environment = testing::AddGlobalTestEnvironment (new SharedSkinEnvironment);
} // namespace

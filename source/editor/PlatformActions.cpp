#include "PlatformActions.h"

namespace
{
editorplatform::Browser* browserReplacement = nullptr;
} // namespace

editorplatform::Browser& editorplatform::browser()
{
    static Browser platformDefault;
    return browserReplacement != nullptr ? *browserReplacement : platformDefault;
}

void editorplatform::setBrowser (Browser* replacement) noexcept
{
    browserReplacement = replacement;
}

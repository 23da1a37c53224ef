// What the notification feed reads from the settings store: the maker-wide notifications switch
// and the path of its cache file.
#pragma once

#include "processor/ProductIdentity.h"

#include <juce_core/juce_core.h>

namespace vellum::NotificationSettings
{
/** Reloads the maker-wide settings and reads the notifications switch ("MW-pn1", on by default). */
bool isSwitchedOn (ProductIdentity& settings);

/** The cache file in the news folder (the folders are made when missing); an empty File when no
    settings root can be found. */
juce::File getCacheFile (ProductIdentity& settings);
} // namespace vellum::NotificationSettings

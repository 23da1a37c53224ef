// The notification cache on a disk that fills up while a reply is stored: the cache keeps the
// previous document byte for byte and the records show it, or the new reply is stored whole.
#include "FeedTestSupport.h"

#include "common/FileSizeLimit.h"
#include "notifications/PluginNotifications.h"

#include <gtest/gtest.h>

using vellum::PluginNotifications;
using namespace feedtest;

namespace
{
juce::MemoryBlock cacheBytes()
{
    juce::MemoryBlock block;
    cacheFile().loadFileAsData (block);
    return block;
}
} // namespace

TEST (NotificationCacheWrite, ReplyThatCannotBeStoredWholeLeavesThePreviousCache)
{
    testenv::resetSettingsRoot();
    writeCache (notice ("1.6.5", "notify old"));
    const auto before = cacheBytes();

    // A reply well past one 4 KiB block, as a notice with a long text would be.
    const auto reply = notice ("1.7.0", "notify " + juce::String::repeatedString ("new ", 2000));
    ASSERT_GT (reply.getNumBytesAsUTF8(), 4096u);
    ASSERT_LT (reply.getNumBytesAsUTF8(), (size_t) PluginNotifications::maxReplyBytes);

    enum { previousRecord = 1, newRecord = 2, otherRecords = 3 };
    const std::pair<rlim_t, int> cases[] = {   // file-size limit, record afterwards
        { 0, previousRecord },
        { 4096, previousRecord },
        { (rlim_t) reply.getNumBytesAsUTF8() - 1, previousRecord },
        { 1 << 20, newRecord },
    };

    for (const auto& [limit, expected] : cases)
    {
        SCOPED_TRACE ("file-size limit " + std::to_string (limit));
        ASSERT_TRUE (cacheFile().replaceWithData (before.getData(), before.getSize()));

        const auto result = filesizelimit::runWithLimit (limit, [&]
        {
            PluginNotifications feed ("Grainfold", "http://127.0.0.1:9/");
            feed.takeReply (200, juce::MemoryBlock (reply.toRawUTF8(), reply.getNumBytesAsUTF8()));

            const auto records = feed.getRecords();
            if (records.size() != 1)
                return (int) otherRecords;
            if (records[0].title == "New Version Available: v.1.6.5")
                return (int) previousRecord;
            return records[0].title == "New Version Available: v.1.7.0" ? (int) newRecord : (int) otherRecords;
        });
        EXPECT_EQ (result, expected);

        if (expected == previousRecord)
        {
            EXPECT_EQ (cacheBytes(), before) << "now " << cacheFile().getSize() << " bytes";
        }
        else
        {
            EXPECT_EQ (cacheFile().loadFileAsString(), reply.replace ("\n", "\r\n"));
        }

        const auto files = cacheFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*");
        EXPECT_EQ (files.size(), 1) << files[files.size() - 1].getFileName();
    }

    testenv::resetSettingsRoot();
}

// State through the host's save and restore, and the rule between control ports and values
// changed inside the plug-in: the host's unchanged port never puts an old value back.
#include "Lv2Host.h"
#include "StateChunk.h"

#include <atomic>
#include <thread>

using namespace grainfold::lv2test;

namespace
{
// These tests save and restore state through the host's interface and check the rule between
// control ports and the plug-in's own values. stateWith builds a saved record from a throwaway
// instance whose ports were set first. Restored instances are compared with port-driven ones by
// chunk bytes and by samples. A restore must win over a host port that has not moved since, and a
// refused restore must return an LV2 error and leave the chunk unchanged. The last test restores
// repeatedly while another thread runs audio.
constexpr double rate = 48000.0;

/** The state of an instance whose ports were moved to the given values before it ran. */
StateRecord stateWith (std::initializer_list<std::pair<uint32_t, float>> ports)
{
    Instance source (layouts[0], rate);
    if (! source.ok())
    {
        ADD_FAILURE() << "no instance";
        // On failure an empty record is returned; the caller then fails on that instead of
        // crashing.
        return {};
    }
    for (const auto& [port, value] : ports)
        source.controls[port] = value;
    // A run of zero frames is enough to make the plug-in take the port values before save() is
    // called.
    lilv_instance_run (source.instance, 0); // ports apply before activate too
    return source.save();
}

float peakOf (const Instance& i, uint32_t n)
{
    // Loudest absolute sample across every output's first n samples.
    float peak = 0.0f;
    for (const auto& channel : i.outputs)
        for (uint32_t s = 0; s < n; ++s)
            peak = std::max (peak, std::abs (channel[s]));
    return peak;
}
} // namespace

TEST (Lv2State, SavedAsOnePortableChunkThatRestoresToTheSameBytesAndSamples)
{
    const std::initializer_list<std::pair<uint32_t, float>> moved {
        { reverbSize, 75 }, { eqTilt, 6 }, { samplerBits, 9 }, { vinylBypass, 0 }, { masterGain, 0.75f } };
    const auto saved = stateWith (moved);
    // The whole state is one property: the plug-in's key, an atom Chunk type, and flags marking it
    // plain data and portable.
    ASSERT_EQ (saved.properties.size(), 1u);
    const auto& property = saved.properties.begin()->second;
    EXPECT_STREQ (urids().uriOf (saved.properties.begin()->first), stateKeyUri);
    EXPECT_EQ (property.type, urids().idOf (LV2_ATOM__Chunk));
    EXPECT_EQ (property.flags, (uint32_t) (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
    ASSERT_NE (settingsOf (property.value), nullptr) << "the processor's own bytes";
    // ReverbSize was set through its port to 75 and is stored normalised as 0.75.
    EXPECT_DOUBLE_EQ (savedValue (property.value, "ReverbSize"), 0.75);

    // One instance that got the values through its ports, one through the state: same samples.
    Instance viaPorts (layouts[0], rate), viaState (layouts[0], rate);
    ASSERT_TRUE (viaPorts.ok() && viaState.ok());
    for (const auto& [port, value] : moved)
        viaPorts.controls[port] = value;
    lilv_instance_run (viaPorts.instance, 0);
    ASSERT_EQ (viaState.restore (saved), LV2_STATE_SUCCESS);
    // Restoring and saving again gives back the same bytes.
    EXPECT_EQ (viaState.chunk(), saved.chunk());

    viaPorts.activate();
    viaState.activate();
    // Forty-eight blocks of 500 samples cover 24000 samples, half a second at 48 kHz.
    for (uint64_t offset = 0; offset < 24000; offset += 500)
    {
        viaPorts.runSignal (500, offset);
        viaState.runSignal (500, offset);
        ASSERT_EQ (viaPorts.outputs, viaState.outputs) << "from sample " << offset;
    }
}

TEST (Lv2State, ARestoredValueIsKeptWhileTheHostsPortStaysAsItWas)
{
    // The host's master gain port stays at 1; a restored state says 0. The restored silence must
    // last, and the port moving afterwards must count again.
    Instance lv2 (layouts[0], rate);
    ASSERT_TRUE (lv2.ok());
    lv2.controls[masterGain] = 1.0f;
    lv2.activate();
    uint64_t offset = 0;
    for (; offset < 4800; offset += 480)
        lv2.runSignal (480, offset);
    // Before the restore, sound passes at gain 1.
    ASSERT_GT (peakOf (lv2, 480), 0.1f);

    ASSERT_EQ (lv2.restore (stateWith ({ { masterGain, 0 } })), LV2_STATE_SUCCESS);
    for (; offset < 24000; offset += 480)
        lv2.runSignal (480, offset);
    // The port still reads 1 but never moved, so the restored 0 must hold through every later run.
    EXPECT_EQ (peakOf (lv2, 480), 0.0f) << "the port's old value came back";
    EXPECT_DOUBLE_EQ (savedValue (lv2.chunk(), "MasterGain"), 0.0);

    // Moving the port to a new value overrides the restored one again.
    lv2.controls[masterGain] = 0.5f;
    for (const auto end = offset + 9600; offset < end; offset += 480)
        lv2.runSignal (480, offset);
    EXPECT_DOUBLE_EQ (savedValue (lv2.chunk(), "MasterGain"), 0.5);
    EXPECT_GT (peakOf (lv2, 480), 0.05f);
}

TEST (Lv2State, ARefusedRestoreAnswersAnErrorAndChangesNothing)
{
    const auto good = stateWith ({ { masterGain, 0.25f }, { eqTilt, -6 } }).chunk();
    ASSERT_FALSE (good.empty());
    auto garbage = good;
    // XORs every third byte from offset 8 on, leaving the first eight bytes, the part the
    // header-only case keeps, as they were.
    for (size_t i = 8; i < garbage.size(); i += 3)
        garbage[i] = (char) (garbage[i] ^ 0x5a);

    struct Case
    {
        const char* name;
        StateRecord record;
        LV2_State_Status expected;
    };
    const Case refused[] = {
        { "key missing", StateRecord(), LV2_STATE_ERR_NO_PROPERTY },
        { "another key only", [] { StateRecord r; r.properties[urids().idOf ("urn:grainfold:other")] = { "x", urids().idOf (LV2_ATOM__Chunk), 0 }; return r; }(), LV2_STATE_ERR_NO_PROPERTY },
        { "string type", StateRecord::withChunk (good, LV2_ATOM__String), LV2_STATE_ERR_BAD_TYPE },
        { "empty", StateRecord::withChunk (""), LV2_STATE_ERR_UNKNOWN },
        { "truncated", StateRecord::withChunk (good.substr (0, good.size() / 2)), LV2_STATE_ERR_UNKNOWN },
        { "header only", StateRecord::withChunk (good.substr (0, 8)), LV2_STATE_ERR_UNKNOWN },
        { "garbage", StateRecord::withChunk (garbage), LV2_STATE_ERR_UNKNOWN },
        { "text without the processor's framing", StateRecord::withChunk (good.substr (8)), LV2_STATE_ERR_UNKNOWN },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        Instance lv2 (layouts[0], rate);
        ASSERT_TRUE (lv2.ok());
        ASSERT_EQ (lv2.restore (StateRecord::withChunk (good)), LV2_STATE_SUCCESS);
        // Ports are set to match the good state, so a port change cannot alter the chunk and any
        // change comes only from the refused restore.
        lv2.controls[masterGain] = 0.25f; // the host's ports agree with the state, as after lilv's restore
        lv2.controls[eqTilt] = -6;
        lv2.activate();
        lv2.runSignal (256, 0);

        EXPECT_EQ (lv2.restore (c.record), c.expected);
        // A run after the refused restore would apply anything it left pending before the chunk is
        // compared.
        lv2.runSignal (256, 256);
        EXPECT_EQ (lv2.chunk(), good) << "a refused state changed the saved one";
    }
}

TEST (Lv2State, RestoreWhileAudioRunsOnAnotherThread)
{
    const StateRecord states[] = { stateWith ({ { masterGain, 0.25f }, { reverbSize, 75 } }),
                                   stateWith ({ { masterGain, 0.75f }, { eqBypass, 0 } }) };
    Instance lv2 (layouts[0], rate);
    ASSERT_TRUE (lv2.ok());
    lv2.activate();

    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
    {
        for (uint64_t offset = 0; running.load(); offset += 256)
        {
            lv2.runSignal (256, offset);
            for (const auto& channel : lv2.outputs)
                for (size_t i = 0; i < 256; ++i)
                    if (! std::isfinite (channel[i]))
                        finite = false;
        }
    });
    // The restores alternate; k runs to 199, which is odd, so the last one applied is states[1].
    for (int k = 0; k < 200; ++k)
        EXPECT_EQ (lv2.restore (states[k % 2]), LV2_STATE_SUCCESS);
    running = false;
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_EQ (lv2.chunk(), states[1].chunk());
}

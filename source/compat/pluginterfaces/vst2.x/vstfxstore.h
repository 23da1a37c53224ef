// The bank record that precedes our state in a VST3 chunk when the VST3 build stands in for an
// earlier plug-in of the same codes. Every field is a big-endian 32-bit value on disk.
// Included by JUCE's VST3 wrapper inside its own namespace, so it declares plain C structs only.
#pragma once

#include <cstdint>

typedef int32_t VstInt32;

struct fxBank
{
    VstInt32 chunkMagic;     // 'CcnK'
    VstInt32 byteSize;       // size of this record after byteSize, chunk included
    VstInt32 fxMagic;        // 'FBCh': the bank holds one opaque chunk
    VstInt32 version;        // 2
    VstInt32 fxID;           // plug-in code
    VstInt32 fxVersion;      // plug-in version number
    VstInt32 numPrograms;
    VstInt32 currentProgram;
    char future[124];        // zero

    union
    {
        struct
        {
            VstInt32 size;   // chunk size in bytes
            char chunk[8];   // the chunk starts here (variable length)
        } data;
    } content;
};

static_assert (sizeof (VstInt32) == 4, "the record is made of 32-bit fields");
static_assert (__builtin_offsetof (fxBank, content) == 156, "the chunk size ends the 160-byte header");

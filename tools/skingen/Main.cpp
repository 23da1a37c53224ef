// skingen: draws every PNG of the plug-in's skin into the folder given as its one argument.
// Everything is drawn at twice the 900 x 445 layout (the editor shows it at half size), from
// vector shapes only, so the output is the same on every run.
#include "SkinPainter.h"

#include <juce_core/juce_core.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: skingen <output folder>\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "skingen: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;
    for (const auto& asset : skingen::allAssets())
    {
        const auto image = asset.draw();
        const auto file = folder.getChildFile (asset.fileName);
        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;
        if (! image.isValid() || ! format.writeImageToStream (image, png)
            || ! file.replaceWithData (png.getData(), png.getDataSize()))
        {
            std::cerr << "skingen: cannot write " << file.getFullPathName() << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

# VST3 wrapper: the counts of a host's parameter changes. processParameterChanges took the host's
# parameter count and each queue's point count as given and asked for point numPoints - 1: a
# negative count asked for a point before the queue, and INT_MIN overflowed (undefined behaviour).
# A negative count is now read as no changes or no points, and a queue without points is not asked
# for one. This runs first in every process call, refused ones included.
set(_vst3_wrapper "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "        const auto numParamsChanged = paramChanges.getParameterCount();\n"
    "        const auto numParamsChanged = jmax (Steinberg::int32 { 0 }, paramChanges.getParameterCount());\n"
    "processParameterChanges' parameter count")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "                const auto numPoints  = paramQueue->getPointCount();\n"
    "                const auto numPoints  = jmax (Steinberg::int32 { 0 }, paramQueue->getPointCount());\n"
    "processParameterChanges' point count")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "                if (const auto change = getPointFromQueue (paramQueue, numPoints - 1))\n"
    "                if (const auto change = numPoints > 0 ? getPointFromQueue (paramQueue, numPoints - 1) : nullopt)\n"
    "processParameterChanges' read of the last point")

# VST3 controller: parameter values that are not numbers.
# - JUCE 7.0.5's Param::setNormalized limits a value with jlimit, which lets NaN through: the
#   controller then answers NaN to getParamNormalized for every parameter, the host bypass
#   included, while the processor ignores it. A NaN is now dropped and the previous value kept.
# - Param::fromString answers whatever the parameter's getValueForText gives. Our parameters give
#   NaN for a text whose number reads as NaN, so getParamValueByString refuses it (kResultFalse).
set(_vst3_wrapper "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "        bool setNormalized (Vst::ParamValue v) override\n        {\n            v = jlimit (0.0, 1.0, v);\n\n            if (v != valueNormalized)"
    "        bool setNormalized (Vst::ParamValue v) override\n        {\n            if (std::isnan (v))\n                return false;\n\n            v = jlimit (0.0, 1.0, v);\n\n            if (v != valueNormalized)"
    "Param::setNormalized's limit on the value")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "                outValueNormalized = param.getValueForText (getStringFromVstTChars (text));\n                return true;"
    "                const auto parsed = param.getValueForText (getStringFromVstTChars (text));\n\n                if (std::isnan (parsed))\n                    return false;\n\n                outValueNormalized = parsed;\n                return true;"
    "Param::fromString's parse of the text")

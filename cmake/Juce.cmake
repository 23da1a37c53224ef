# Finds Debian's JUCE and points every module target at a copy of the modules made at configure
# time. The copy carries one fix: JUCE 7.0.5's VST3 glue copies a channel mapping per bus on every
# process call (an allocation on the audio thread); later JUCE versions take it by reference.
find_package(JUCE CONFIG REQUIRED)

set(GRAINFOLD_JUCE_ORIGINAL_MODULES "${JUCE_MODULES_DIR}")
set(GRAINFOLD_JUCE_MODULES "${CMAKE_BINARY_DIR}/juce-modules")
set(_vst3_common "juce_audio_processors/format_types/juce_VST3Common.h")

if(NOT EXISTS "${GRAINFOLD_JUCE_MODULES}/.patched")
    file(REMOVE_RECURSE "${GRAINFOLD_JUCE_MODULES}")
    file(COPY "${GRAINFOLD_JUCE_ORIGINAL_MODULES}/" DESTINATION "${GRAINFOLD_JUCE_MODULES}")
    file(READ "${GRAINFOLD_JUCE_MODULES}/${_vst3_common}" _text)
    string(FIND "${_text}" "const auto mapping = map[busIndex];" _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "juce_VST3Common.h no longer holds the per-bus mapping copy; check the patch")
    endif()
    string(REPLACE "const auto mapping = map[busIndex];" "const auto& mapping = map[busIndex];" _text "${_text}")
    file(WRITE "${GRAINFOLD_JUCE_MODULES}/${_vst3_common}" "${_text}")
    file(WRITE "${GRAINFOLD_JUCE_MODULES}/.patched" "")
endif()

set(JUCE_MODULES_DIR "${GRAINFOLD_JUCE_MODULES}" CACHE INTERNAL "The path to JUCE modules" FORCE)

get_property(_juce_module_names GLOBAL PROPERTY _juce_module_names)
foreach(_t IN LISTS _juce_module_names ITEMS
        juce_audio_plugin_client_utils juce_audio_plugin_client_VST3 juce_audio_plugin_client_Standalone
        juce_audio_plugin_client_LV2 juce_audio_plugin_client_Unity juce_audio_plugin_client_VST
        juce_vst3_headers juce_lilv_headers juce_ara_headers)
    if(NOT TARGET ${_t})
        continue()
    endif()
    foreach(_p INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_JUCE_MODULE_PATH
               INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS)
        get_target_property(_v ${_t} ${_p})
        if(_v)
            string(REPLACE "${GRAINFOLD_JUCE_ORIGINAL_MODULES}" "${GRAINFOLD_JUCE_MODULES}" _v "${_v}")
            set_target_properties(${_t} PROPERTIES ${_p} "${_v}")
        endif()
    endforeach()
endforeach()

# Our own stand-in headers (the VST2 bank record declaration) come first on the include path.
set(GRAINFOLD_COMPAT_INCLUDE "${CMAKE_SOURCE_DIR}/source/compat")

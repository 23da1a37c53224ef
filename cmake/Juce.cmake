# Finds Debian's JUCE and points every module target at a copy of the modules made at configure
# time. The copy carries fixes, each a separate block below:
# - JUCE 7.0.5's VST3 glue copies a channel mapping per bus on every process call (an allocation on
#   the audio thread); later JUCE versions take it by reference.
# - JUCE 7.0.5's VST3 wrapper reads the state framing a host hands to IComponent::setState without
#   bounds checks; the state-reading functions are replaced by checked ones.
# - The GIF decoder reads two bytes before its buffer when it fetches its first data block (seen
#   under AddressSanitizer when the editor first shows the drag cursor).
# - The VST3 wrapper reads the private-data block at the end of a state with JUCE's binary ValueTree
#   reader, which loops or allocates as long as any count in the block says: only the two blocks the
#   wrapper itself writes (bypass on or off) are taken.
# - The number reader's exponent overflows int on a long run of exponent digits ("1e99999999999"),
#   which is undefined and can wrap to a small exponent; it now stops growing past any exponent a
#   double can hold, so such a number reads as infinity or zero (in both readers: MinGW has its own).
# - The curl code drops a reply's status line from the header text but parses that text as if it began
#   with one, so the first header after the status line (often Location in a redirect) is lost.
# - Further fixes stand one to a file in patches/*.cmake, each saying what it mends.
# The copy is made again whenever this file or a file in patches/ changes.
if(CMAKE_CROSSCOMPILING)
    # Cross builds use the build machine's JUCE package: its juceaide runs here, and the modules it
    # points at are sources that compile for any target.
    file(GLOB _host_juce "/usr/lib/*/cmake/JUCE-7*/JUCEConfig.cmake")
    list(GET _host_juce 0 _host_juce)
    get_filename_component(JUCE_DIR "${_host_juce}" DIRECTORY CACHE)
    find_package(JUCE CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)
else()
    find_package(JUCE CONFIG REQUIRED)
endif()

set(GRAINFOLD_JUCE_ORIGINAL_MODULES "${JUCE_MODULES_DIR}")
set(GRAINFOLD_JUCE_MODULES "${CMAKE_BINARY_DIR}/juce-modules")
set(_vst3_common "juce_audio_processors/format_types/juce_VST3Common.h")
set(_gif_loader "juce_graphics/image_formats/juce_GIFLoader.cpp")
set(_character_functions "juce_core/text/juce_CharacterFunctions.h")

file(GLOB _juce_patch_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/patches/*")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_FILE}" ${_juce_patch_files})
set(_patch_inputs "")
foreach(_f IN ITEMS "${CMAKE_CURRENT_LIST_FILE}" ${_juce_patch_files})
    file(MD5 "${_f}" _sum)
    string(APPEND _patch_inputs "${_sum}")
endforeach()
string(MD5 _patch_level "${_patch_inputs}")

# Replaces one exact text in the module copy; the configure fails when JUCE no longer holds it.
function(grainfold_replace_in_juce_copy file old new what)
    file(READ "${GRAINFOLD_JUCE_MODULES}/${file}" _text)
    string(FIND "${_text}" "${old}" _at)
    if(_at EQUAL -1)
        message(FATAL_ERROR "${file} no longer holds ${what}; check the patch")
    endif()
    string(REPLACE "${old}" "${new}" _text "${_text}")
    file(WRITE "${GRAINFOLD_JUCE_MODULES}/${file}" "${_text}")
endfunction()

set(_patched_level "")
if(EXISTS "${GRAINFOLD_JUCE_MODULES}/.patched")
    file(READ "${GRAINFOLD_JUCE_MODULES}/.patched" _patched_level)
endif()

if(NOT _patched_level STREQUAL _patch_level)
    file(REMOVE_RECURSE "${GRAINFOLD_JUCE_MODULES}")
    file(COPY "${GRAINFOLD_JUCE_ORIGINAL_MODULES}/" DESTINATION "${GRAINFOLD_JUCE_MODULES}")
    grainfold_replace_in_juce_copy ("${_vst3_common}" "const auto mapping = map[busIndex];"
        "const auto& mapping = map[busIndex];" "the per-bus mapping copy")

    # --- VST3 state framing: IComponent::setState and the loaders behind it ---------------------
    # The block from setStateInformation to the VST2 header writer is replaced as a whole. Its
    # checksum pins the exact text the replacement was written against.
    set(_vst3_wrapper "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
    file(READ "${GRAINFOLD_JUCE_MODULES}/${_vst3_wrapper}" _text)
    set(_from "    void setStateInformation (const void* data, int sizeAsInt)\n")
    set(_to "   #if JUCE_VST3_CAN_REPLACE_VST2\n    static tresult writeVST2Header")
    string(FIND "${_text}" "${_from}" _begin)
    string(FIND "${_text}" "${_to}" _end)
    set(_region "")
    if(_begin GREATER -1 AND _end GREATER _begin)
        math(EXPR _length "${_end} - ${_begin}")
        string(SUBSTRING "${_text}" ${_begin} ${_length} _region)
    endif()
    string(MD5 _region_sum "${_region}")
    if(NOT _region_sum STREQUAL "cf2b3e1a0cabb8bcc1fa5c255138076d")
        message(FATAL_ERROR "juce_VST3_Wrapper.cpp no longer holds the state-reading code the "
                            "framing patch replaces; check cmake/patches/juce_VST3_Wrapper_setState.inc")
    endif()
    file(READ "${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper_setState.inc" _checked)
    string(SUBSTRING "${_text}" 0 ${_begin} _before)
    string(SUBSTRING "${_text}" ${_end} -1 _after)
    file(WRITE "${GRAINFOLD_JUCE_MODULES}/${_vst3_wrapper}" "${_before}${_checked}${_after}")

    # --- GIF decoder: the first data block ----------------------------------------------------------
    # The first fetch keeps "the last two bytes" of a block it has not read yet, at indices -2 and
    # -1; they are read from index 0 instead, as later JUCE versions do.
    set(_gif_old "            buffer[0] = buffer [lastByteIndex - 2];\n            buffer[1] = buffer [lastByteIndex - 1];")
    set(_gif_new "            buffer[0] = buffer [jmax (0, lastByteIndex - 2)];\n            buffer[1] = buffer [jmax (0, lastByteIndex - 1)];")
    grainfold_replace_in_juce_copy ("${_gif_loader}" "${_gif_old}" "${_gif_new}" "the block-carry lines of getCode")

    # --- VST3 wrapper: the private-data block --------------------------------------------------------
    set(_private_old "                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));\n                setBypassed (static_cast<bool> (privateData.getProperty (\"Bypass\", var (false))));")
    set(_private_new "                for (const auto bypassed : { false, true })\n                {\n                    MemoryOutputStream written;\n                    ValueTree privateData (kJucePrivateDataIdentifier);\n                    privateData.setProperty (\"Bypass\", var (bypassed), nullptr);\n                    privateData.writeToStream (written);\n\n                    if (written.getDataSize() == (size_t) sizeInBytes && std::memcmp (written.getData(), data, written.getDataSize()) == 0)\n                        setBypassed (bypassed);\n                }")
    grainfold_replace_in_juce_copy ("${_vst3_wrapper}" "${_private_old}" "${_private_new}"
        "the private-data read as a ValueTree")

    # --- Number reader: the exponent digits -----------------------------------------------------------
    # Two readers: the general one, and MinGW's own (which accumulates the digits in place).
    foreach(_digit IN ITEMS "digit" "((int) text.getAndAdvance() - '0')")
        grainfold_replace_in_juce_copy ("${_character_functions}"
            "exponent = (exponent * 10) + ${_digit};" "exponent = (jmin (exponent, 100000) * 10) + ${_digit};"
            "the exponent accumulation over ${_digit}")
    endforeach()

    # --- curl: the reply's header text keeps its status line ------------------------------------------
    # The header parser skips the first line as the status line, so the text must start with it.
    grainfold_replace_in_juce_copy ("juce_core/native/juce_curl_Network.cpp"
        "        if (! header.contains (\":\") && header.startsWithIgnoreCase (\"HTTP/\"))\n            responseHeaders.clear();"
        "        if (! header.contains (\":\") && header.startsWithIgnoreCase (\"HTTP/\"))\n            responseHeaders = header;"
        "the status-line branch of the header callback")

    # --- Further fixes, one file each: patches/*.cmake, applied in name order ----------------------
    file(GLOB _juce_patch_scripts "${CMAKE_CURRENT_LIST_DIR}/patches/*.cmake")
    list(SORT _juce_patch_scripts)
    foreach(_script IN LISTS _juce_patch_scripts)
        include("${_script}")
    endforeach()

    file(WRITE "${GRAINFOLD_JUCE_MODULES}/.patched" "${_patch_level}")
endif()

# MinGW with the system's libjpeg: windows.h has declared `boolean` already (rpcndr.h), so jpeglib.h
# declares none of its own, and JUCE's loader must not look for one in its jpeglib namespace, as it
# already does for the other Windows compilers.
set(_jpeg_loader "juce_graphics/image_formats/juce_JPEGLoader.cpp")
if(WIN32 AND NOT EXISTS "${GRAINFOLD_JUCE_MODULES}/.patched-windows")
    grainfold_replace_in_juce_copy ("${_jpeg_loader}"
        "#if ! (JUCE_WINDOWS && (JUCE_MSVC || JUCE_CLANG))\n    using jpeglibNamespace::boolean;"
        "#if ! JUCE_WINDOWS\n    using jpeglibNamespace::boolean;" "the boolean declaration")
    file(WRITE "${GRAINFOLD_JUCE_MODULES}/.patched-windows" "")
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

# Debian's JUCE keeps no bundled image libraries and JUCE links the system ones only on Linux. On
# Windows, libpng and libjpeg come from GRAINFOLD_WINDOWS_DEPS (scripts/build-windows builds them from
# Debian's sources) and zlib from MinGW-w64, all static.
if(WIN32)
    set(GRAINFOLD_WINDOWS_DEPS "" CACHE PATH "Prefix holding libpng, libjpeg and expat built for Windows")
    add_library(grainfold_image_libraries INTERFACE)
    target_include_directories(grainfold_image_libraries SYSTEM INTERFACE "${GRAINFOLD_WINDOWS_DEPS}/include")
    target_link_libraries(grainfold_image_libraries INTERFACE
        "${GRAINFOLD_WINDOWS_DEPS}/lib/libpng16.a"
        "${GRAINFOLD_WINDOWS_DEPS}/lib/libjpeg.a"
        z)

    # expat from the same prefix, for find_package(EXPAT); linked statically, so its header must
    # not declare the functions as imported from a DLL.
    set(EXPAT_INCLUDE_DIR "${GRAINFOLD_WINDOWS_DEPS}/include" CACHE PATH "")
    set(EXPAT_LIBRARY "${GRAINFOLD_WINDOWS_DEPS}/lib/libexpat.a" CACHE FILEPATH "")
    add_compile_definitions(XML_STATIC)
endif()

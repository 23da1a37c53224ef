# The artwork: tools/skingen draws every PNG at build time, the hand-written SVGs live in
# resources/, the two Open Sans faces come from Debian's fonts-open-sans. All of them are embedded
# in one binary-data target, `GrainfoldAssets` (header "BinaryData.h", namespace BinaryData), under
# the file name with the dot turned into an underscore ("knob_grey.png" -> BinaryData::knob_grey_png).

set(GRAINFOLD_SKIN_PNGS
    background.png
    knob_grey.png knob_green.png knob_orange.png knob_blue.png knob_red.png knob_yellow.png
    switch_on.png switch_off.png
    module2knobs.png module2knobs2.png module3knobs.png module6knobs.png
    lock.png
    prev_on_2x.png prev_off_2x.png next_on_2x.png next_off_2x.png
    save_on_2x.png save_off_2x.png delete_on_2x.png delete_off_2x.png
    random_on_2x.png random_off_2x.png bell_on_2x.png bell_off_2x.png
    more_on_2x.png more_off_2x.png bypass_on_2x.png bypass_off_2x.png)

set(GRAINFOLD_SVGS
    corner.svg locksolid.svg unlocksolid.svg morrowtonelogo.svg
    discord.svg instagram.svg twitter.svg facebook.svg youtube.svg
    download.svg mehblank.svg newspaper.svg gear.svg)

set(GRAINFOLD_FONT_DIR "/usr/share/fonts/truetype/open-sans" CACHE PATH
    "Folder holding OpenSans-Regular.ttf and OpenSans-Bold.ttf")
set(GRAINFOLD_FONTS OpenSans-Regular.ttf OpenSans-Bold.ttf)

# --- the generator -------------------------------------------------------------------------------
# It runs at build time, so a cross build takes one built for this machine (GRAINFOLD_HOST_SKINGEN).
if(CMAKE_CROSSCOMPILING)
    set(GRAINFOLD_HOST_SKINGEN "" CACHE FILEPATH "skingen built for the build machine")
    if(NOT EXISTS "${GRAINFOLD_HOST_SKINGEN}")
        message(FATAL_ERROR "A cross build needs GRAINFOLD_HOST_SKINGEN: the skingen of a native build")
    endif()
    add_executable(skingen IMPORTED)
    set_target_properties(skingen PROPERTIES IMPORTED_LOCATION "${GRAINFOLD_HOST_SKINGEN}")
    set(_skingen_file "${GRAINFOLD_HOST_SKINGEN}")
else()
    juce_add_console_app(skingen PRODUCT_NAME "skingen")
    file(GLOB _skingen_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/skingen/*.cpp")
    target_sources(skingen PRIVATE ${_skingen_sources})
    target_compile_definitions(skingen PRIVATE JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0 JUCE_STANDALONE_APPLICATION=1)
    target_link_libraries(skingen PRIVATE juce::juce_graphics juce::juce_recommended_config_flags)
    set(_skingen_file skingen)
endif()

# --- generated and copied inputs -----------------------------------------------------------------
set(_asset_dir "${CMAKE_BINARY_DIR}/generated/assets")
file(MAKE_DIRECTORY "${_asset_dir}")

set(_pngs)
foreach(_f IN LISTS GRAINFOLD_SKIN_PNGS)
    list(APPEND _pngs "${_asset_dir}/${_f}")
endforeach()

set(_svgs)
foreach(_f IN LISTS GRAINFOLD_SVGS)
    list(APPEND _svgs "${CMAKE_SOURCE_DIR}/resources/${_f}")
endforeach()

set(_fonts)
foreach(_f IN LISTS GRAINFOLD_FONTS)
    if(NOT EXISTS "${GRAINFOLD_FONT_DIR}/${_f}")
        message(FATAL_ERROR "${GRAINFOLD_FONT_DIR}/${_f} is missing: install fonts-open-sans "
                            "(scripts/setup does) or set GRAINFOLD_FONT_DIR")
    endif()
    configure_file("${GRAINFOLD_FONT_DIR}/${_f}" "${_asset_dir}/${_f}" COPYONLY)
    list(APPEND _fonts "${_asset_dir}/${_f}")
endforeach()

add_custom_command(OUTPUT ${_pngs}
    COMMAND skingen "${_asset_dir}"
    DEPENDS ${_skingen_file}
    COMMENT "Drawing the skin images"
    VERBATIM)

# --- the binary data -----------------------------------------------------------------------------
# juce_add_binary_data wants its inputs to exist at configure time; the PNGs appear only at build
# time, so the same juceaide step is wired here with real file dependencies.
set(_all_assets ${_pngs} ${_svgs} ${_fonts})
list(LENGTH _all_assets _count)
set(_bd_dir "${CMAKE_BINARY_DIR}/generated/binarydata")
file(MAKE_DIRECTORY "${_bd_dir}")
set(_bd_outputs)
foreach(_i RANGE 1 ${_count})
    list(APPEND _bd_outputs "${_bd_dir}/BinaryData${_i}.cpp")
endforeach()
list(APPEND _bd_outputs "${_bd_dir}/BinaryData.h")
string(REPLACE ";" "\n" _list_text "${_all_assets}")
file(WRITE "${_bd_dir}/input_file_list" "${_list_text}\n")

add_custom_command(OUTPUT ${_bd_outputs}
    COMMAND juce::juceaide binarydata BinaryData BinaryData.h "${_bd_dir}" "${_bd_dir}/input_file_list"
    DEPENDS ${_all_assets} "${_bd_dir}/input_file_list"
    COMMENT "Embedding the assets"
    VERBATIM)

add_library(GrainfoldAssets STATIC ${_bd_outputs})
target_include_directories(GrainfoldAssets INTERFACE "${_bd_dir}")
target_compile_definitions(GrainfoldAssets INTERFACE JUCE_TARGET_HAS_BINARY_DATA=1)
target_compile_features(GrainfoldAssets PRIVATE cxx_std_17)
set_target_properties(GrainfoldAssets PROPERTIES POSITION_INDEPENDENT_CODE ON)

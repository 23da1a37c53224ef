# The effect engine builds on its own (no JUCE), so its tests can also run under sanitizers
# without compiling JUCE a second time.
file(GLOB GRAINFOLD_ENGINE_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/source/engine/*.cpp")

function(grainfold_add_engine_library name)
    add_library(${name} STATIC ${GRAINFOLD_ENGINE_SOURCES})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/source")
    # Optimised in every build type; neither flag changes a result (no fast-math, no FMA contraction
    # on the baseline instruction set): math functions only stop setting errno.
    target_compile_options(${name} PRIVATE -Wall -Wextra -O3 -fno-math-errno)
    target_compile_features(${name} PUBLIC cxx_std_17)
endfunction()

grainfold_add_engine_library(grainfold_engine)

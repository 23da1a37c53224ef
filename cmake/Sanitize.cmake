# One checked build: GRAINFOLD_SANITIZE compiles every target (JUCE, the plug-ins, the tests, the
# hosts) under AddressSanitizer and UBSan with clang, optimised lightly and with line tables only,
# so the whole suite runs checked for little more than one ordinary build. GRAINFOLD_FUZZ adds the
# libFuzzer targets of fuzz/ to such a tree; everything is then also compiled with coverage hooks
# for the fuzzer, which the tests simply never call.
option(GRAINFOLD_SANITIZE "Build everything under AddressSanitizer and UndefinedBehaviorSanitizer (clang)" OFF)
option(GRAINFOLD_FUZZ "Build the libFuzzer targets (clang; implies GRAINFOLD_SANITIZE)" OFF)

if(GRAINFOLD_FUZZ)
    set(GRAINFOLD_SANITIZE ON CACHE BOOL "" FORCE)
endif()

if(GRAINFOLD_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "GRAINFOLD_SANITIZE and GRAINFOLD_FUZZ need clang (e.g. CXX=clang++-14 CC=clang-14)")
    endif()

    # A report stops the program: a test or a fuzz run fails instead of carrying on.
    set(GRAINFOLD_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${GRAINFOLD_SANITIZER_FLAGS} -O1 -gline-tables-only)
    add_link_options(${GRAINFOLD_SANITIZER_FLAGS})

    if(GRAINFOLD_FUZZ)
        add_compile_options(-fsanitize=fuzzer-no-link)
    endif()
endif()

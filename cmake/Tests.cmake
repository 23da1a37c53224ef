# Test executables: one per folder under tests/, found by glob so that adding a test file needs
# no edit here. Engine tests build twice: plain, and under AddressSanitizer and UBSan (an ordinary
# tree only: a GRAINFOLD_SANITIZE tree checks them all).
if(CMAKE_CROSSCOMPILING)
    # googletest built for the target from Debian's copy of its sources (package googletest), which
    # names its targets as the installed package does (GTest::gtest, GTest::gmock, ...).
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Paths compiled into the tests. A Windows program run by Wine on this machine reaches the build
# machine's folders through drive Z:.
if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(GRAINFOLD_TEST_DRIVE "Z:")
else()
    set(GRAINFOLD_TEST_DRIVE "")
endif()

set(GRAINFOLD_TESTS "${CMAKE_SOURCE_DIR}/tests")
file(GLOB GRAINFOLD_TEST_COMMON CONFIGURE_DEPENDS "${GRAINFOLD_TESTS}/common/*.cpp")

# --- engine, no JUCE ---------------------------------------------------------------------------
file(GLOB _engine_tests CONFIGURE_DEPENDS "${GRAINFOLD_TESTS}/engine/*.cpp")
if(_engine_tests)
    add_executable(engine_tests ${_engine_tests})
    target_link_libraries(engine_tests PRIVATE grainfold_engine GTest::gtest GTest::gtest_main)
    target_include_directories(engine_tests PRIVATE "${GRAINFOLD_TESTS}")
    add_test(NAME engine COMMAND engine_tests)
endif()

# The sanitizers, the editor, widget and notification suites and the raw VST3 check run on Linux;
# on Windows the processor, settings and engine tests and the two hosts cover what is Windows' own.
# In a sanitized tree every test is checked already.
if(_engine_tests AND NOT WIN32 AND NOT GRAINFOLD_SANITIZE)
    set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    grainfold_add_engine_library(grainfold_engine_san)
    target_compile_options(grainfold_engine_san PRIVATE ${_san})
    add_executable(engine_tests_san ${_engine_tests})
    target_compile_options(engine_tests_san PRIVATE ${_san})
    target_link_options(engine_tests_san PRIVATE ${_san})
    target_compile_definitions(engine_tests_san PRIVATE GRAINFOLD_SANITIZED=1)
    target_link_libraries(engine_tests_san PRIVATE grainfold_engine_san GTest::gtest GTest::gtest_main)
    target_include_directories(engine_tests_san PRIVATE "${GRAINFOLD_TESTS}")
    add_test(NAME engine_sanitized COMMAND engine_tests_san)
    set_tests_properties(engine_sanitized PROPERTIES
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# --- tests that link the plug-in's shared code ----------------------------------------------------
# JUCE keeps its module headers and macros private to the shared-code target; the tests see them
# the same way JUCE's own wrapper targets do.
function(grainfold_add_juce_test name folder)
    file(GLOB _sources CONFIGURE_DEPENDS "${GRAINFOLD_TESTS}/${folder}/*.cpp")
    if(NOT _sources)
        return()
    endif()
    add_executable(${name} ${_sources} ${GRAINFOLD_TEST_COMMON})
    target_include_directories(${name} PRIVATE
        "${GRAINFOLD_TESTS}"
        $<TARGET_PROPERTY:Grainfold,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE
        $<TARGET_PROPERTY:Grainfold,COMPILE_DEFINITIONS>
        GRAINFOLD_BUILD_DIR="${GRAINFOLD_TEST_DRIVE}${CMAKE_BINARY_DIR}"
        GRAINFOLD_SOURCE_DIR="${GRAINFOLD_TEST_DRIVE}${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PRIVATE Grainfold GTest::gtest GTest::gmock ${ARGN})
    add_test(NAME ${folder} COMMAND ${name})
endfunction()

grainfold_add_juce_test(processor_tests processor)
if(NOT WIN32)
    grainfold_add_juce_test(vellum_tests vellum)
    grainfold_add_juce_test(editor_tests editor)
    grainfold_add_juce_test(notifications_tests notifications)
endif()

# --- hosts that load the built plug-ins from their files -------------------------------------------
add_subdirectory("${GRAINFOLD_TESTS}/host" "${CMAKE_BINARY_DIR}/tests/host")
add_subdirectory("${GRAINFOLD_TESTS}/clap" "${CMAKE_BINARY_DIR}/tests/clap")
if(NOT WIN32)
    add_subdirectory("${GRAINFOLD_TESTS}/vst3dump" "${CMAKE_BINARY_DIR}/tests/vst3dump")
    add_subdirectory("${GRAINFOLD_TESTS}/lv2" "${CMAKE_BINARY_DIR}/tests/lv2")
endif()

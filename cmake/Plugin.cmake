# The plug-in: one shared-code library (subsystems 1 to 5) and one thin target per deliverable.
set(GRAINFOLD_VERSION_CLAP "1.6.1")
set(GRAINFOLD_COMPANY_WEBSITE "https://www.morrowtone.com")
set(GRAINFOLD_COMPANY_EMAIL "support@morrowtone.com")

add_subdirectory(plugins/vst3)
add_subdirectory(source)
add_subdirectory(plugins/clap)
if(NOT WIN32)
    # LV2 is the Linux hosts' own format; Windows keeps VST3 and CLAP.
    add_subdirectory(plugins/lv2)
endif()

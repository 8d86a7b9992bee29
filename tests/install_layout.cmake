# Installs into a scratch prefix and checks that the program, its player, its launcher, the menu and
# AppStream entries, every icon size and the sample melody land in the usual places.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(paths bin/zvontik bin/zvontik-launch libexec/zvontik/zvontik-player
          share/applications/org.example.Zvontik.desktop
          share/metainfo/org.example.Zvontik.metainfo.xml
          share/zvontik/zvontik.mp3)
foreach(size 16 22 24 32 48 64 128 256)
    list(APPEND paths share/icons/hicolor/${size}x${size}/apps/zvontik.png)
endforeach()
foreach(path IN LISTS paths)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")

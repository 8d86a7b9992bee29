# A Debian package of what `cmake --install` puts in place: cpack -G DEB in the build
# folder (or scripts/package.sh) makes zvontik_<version>_<arch>.deb.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zvontik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Команда Звонтика")
set(CPACK_PACKAGE_CONTACT "Команда Звонтика <zvontik@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small alarm clock that plays an MP3 melody")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The libraries the program and its player link come from the binaries themselves (Qt's
# GStreamer media plugin and its PulseAudio client ship in libqt6multimedia6, which the
# player brings); what no linker sees is named here: GStreamer's decoding elements and its
# MP3 decoder, and the Times- and Arial-metric fonts the windows are laid out with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, fonts-liberation")
# Qt's Wayland platform plugin: without it a Wayland desktop (Debian 12's default) runs the
# clock through Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# The synopsis comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY; CPack indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Zvontik is a small desktop alarm clock with a Russian interface. Its window
shows the time of day; from its menu you set the wake-up time and pick a
melody from the «Music» folder. When the clock reaches the alarm time, the
melody plays once through the sound server.

Звонтик — маленький настольный будильник с русским интерфейсом. Его окно
показывает время; в меню можно поставить время побудки и выбрать мелодию из
папки «Music». Когда часы покажут время будильника, мелодия прозвучит один
раз.]=])

include(CPack)

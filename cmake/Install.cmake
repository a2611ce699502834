# What `cmake --install` and `make install` put under the prefix, and the
# Debian package that `make package` makes of it. Each tool installs its own
# program with install(TARGETS ...); everything else is here.

# Directories 0755 whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS vantrel vantrel-model RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The sample scene and its shaders, for the viewer run in a folder of its own.
install(FILES data/World.obj data/tex2.bmp data/vshader.sh data/emptyshader.sh data/shader.sh
        DESTINATION ${VANTREL_INSTALL_DATADIR})

# The desktop's parts: the thumbnailer file managers run (GNOME's, Nautilus'
# and the others that read share/thumbnailers), the model types Debian's
# shared-mime-info does not name, the entry that opens a model with
# vantrel-view, and its icon. The package needs no maintainer scripts for
# them: shared-mime-info and desktop-file-utils watch these folders with dpkg
# file triggers and update their databases themselves.
install(FILES data/desktop/vantrel.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES data/desktop/vantrel-models.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES data/desktop/vantrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/desktop/vantrel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages, compressed (gzip -n: no name or time stamp, so the same page
# gives the same bytes in every build).
file(GLOB VANTREL_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.1)
set(VANTREL_MAN_GZ)
foreach(page ${VANTREL_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  set(gz ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${page} > ${gz}
    DEPENDS ${page} VERBATIM)
  list(APPEND VANTREL_MAN_GZ ${gz})
endforeach()
add_custom_target(vantrel_man ALL DEPENDS ${VANTREL_MAN_GZ})
install(FILES ${VANTREL_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Copyright and changelog, where Debian's tools look for them.
set(VANTREL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vantrel)
configure_file(docs/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
  COMMAND gzip -9 -n -c ${PROJECT_BINARY_DIR}/doc/changelog > ${PROJECT_BINARY_DIR}/doc/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog VERBATIM)
add_custom_target(vantrel_doc ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES docs/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz DESTINATION ${VANTREL_DOC_DIR})

# The package: libraries found by dpkg-shlibdeps from the binaries, plus the
# programs they run (vantrel-view takes a screenshot under its own Xvfb
# where no headless OpenGL context can be made).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_CONTACT "Vantrel developers <developers@vantrel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time 3D viewer with shadows")
# The synopsis above is the first line; this is the paragraph under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vantrel shows 3D models as a model viewer does, framed and orbitable,\n\
standing on a ground with real-time shadows from a movable light, and takes\n\
screenshots without a display. vantrel-view shows any model file in one\n\
command, vantrel-thumbnail draws the thumbnails file managers show;\n\
vantrel-convert turns 3D models and pictures into its scene files.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries the programs link (SDL 2 for vantrel-model among
# them): SDL 1.2 as the layer over SDL 2 (the shim makes it the libSDL-1.2
# scene mode loads); Mesa's EGL, through which SDL 2's offscreen driver draws
# model mode's screenshots without any display. Xvfb stays for the systems
# where EGL cannot draw.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl1.2-compat-shim, libegl1, libegl-mesa0, xvfb, xauth")
# The model types and the entry above reach the desktop through the databases
# of shared-mime-info and desktop-file-utils (updated by their dpkg triggers).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

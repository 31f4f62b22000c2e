# The Debian package, built with `cpack -G DEB` in the build folder.
set(LUMARIK_MAINTAINER "the Lumarik developers <maintainers@lumarik.org>"
  CACHE STRING "The Maintainer field of the Debian package")

include(GNUInstallDirs)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/lumarik)
install(FILES data/copyright DESTINATION ${doc_dir})
# Debian wants the changelog and the manual page compressed, reproducibly.
foreach(name changelog lumarik.1)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/data/${name} > ${CMAKE_BINARY_DIR}/${name}.gz
    DEPENDS data/${name}
    COMMENT "Compressing ${name}")
endforeach()
add_custom_target(compressed_docs ALL
  DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz ${CMAKE_BINARY_DIR}/lumarik.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir})
install(FILES ${CMAKE_BINARY_DIR}/lumarik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME lumarik)
set(CPACK_PACKAGE_VENDOR "the Lumarik developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download a video as MP4 or its sound as MP3")
set(CPACK_PACKAGE_DESCRIPTION
  "Lumarik downloads a video from a video site, or only its sound, in one
dark window: paste an address, look at a preview, choose video or audio,
a height limit, a whole playlist or one video, and a folder. The download
shows its progress and speed and can be paused, resumed and cancelled.
It uses yt-dlp to download and ffmpeg to merge and convert.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LUMARIK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: libcurl (7.85
# has the protocol lists as text) and libavif, the package of the version
# that the program is built with ("libavif.so.15" is libavif15's).
string(REGEX REPLACE "^libavif\\.so\\.([0-9]+)$" "libavif\\1" avif_package "${avif_soname}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0), ${avif_package} (>= ${AVIF_VERSION})")
# Symbola draws the characters that the interface font lacks, such as the
# emoji of a title, in the one colour that the toolkit draws text in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "yt-dlp, ffmpeg, fonts-symbola")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

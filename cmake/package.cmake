# What `cmake --install` puts where, and the Debian package that CPack makes of it
# (scripts/package.sh). The package's name, version and identifier are the configuration's.
include(GNUInstallDirs)

file(READ ${CMAKE_SOURCE_DIR}/config/vorntext.json VORNTEXT_CONFIGURATION)
string(JSON VORNTEXT_PACKAGE_VERSION GET "${VORNTEXT_CONFIGURATION}" version)
string(JSON VORNTEXT_IDENTIFIER GET "${VORNTEXT_CONFIGURATION}" identifier)
string(JSON VORNTEXT_PRODUCT_NAME GET "${VORNTEXT_CONFIGURATION}" productName)
string(TOLOWER "${VORNTEXT_PRODUCT_NAME}" VORNTEXT_PACKAGE_NAME)
set(VORNTEXT_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VORNTEXT_PACKAGE_NAME})

# Debian keeps changelogs and manual pages compressed, without a time stamp in the gzip header.
set(VORNTEXT_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
add_custom_command(
  OUTPUT ${VORNTEXT_PACKAGING_OUT}/changelog.gz ${VORNTEXT_PACKAGING_OUT}/vorntext.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VORNTEXT_PACKAGING_OUT}
  COMMAND sh -c "gzip -9n -c \"$0\" >\"$1\"" ${CMAKE_SOURCE_DIR}/packaging/changelog
          ${VORNTEXT_PACKAGING_OUT}/changelog.gz
  COMMAND sh -c "gzip -9n -c \"$0\" >\"$1\"" ${CMAKE_SOURCE_DIR}/packaging/vorntext.1
          ${VORNTEXT_PACKAGING_OUT}/vorntext.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_SOURCE_DIR}/packaging/vorntext.1
  VERBATIM)
add_custom_command(
  OUTPUT ${VORNTEXT_PACKAGING_OUT}/copyright
  COMMAND ${CMAKE_COMMAND} -DHEADER=${CMAKE_SOURCE_DIR}/packaging/copyright
          -DMODULES=${CMAKE_SOURCE_DIR}/node_modules -DOUT=${VORNTEXT_PACKAGING_OUT}/copyright
          -P ${CMAKE_SOURCE_DIR}/cmake/copyright.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_SOURCE_DIR}/cmake/copyright.cmake
          ${CMAKE_SOURCE_DIR}/package-lock.json
  VERBATIM)
add_custom_target(package-files ALL
  DEPENDS ${VORNTEXT_PACKAGING_OUT}/changelog.gz ${VORNTEXT_PACKAGING_OUT}/vorntext.1.gz
          ${VORNTEXT_PACKAGING_OUT}/copyright)

install(TARGETS vorntext RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/${VORNTEXT_IDENTIFIER}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES packaging/${VORNTEXT_IDENTIFIER}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
# icons/128x128@2x.png is the 256 x 256 rendering.
foreach(icon IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 icon_file)
  list(GET icon 1 icon_size)
  install(FILES icons/${icon_file} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${icon_size}/apps
          RENAME ${VORNTEXT_IDENTIFIER}.png)
endforeach()
install(FILES ${VORNTEXT_PACKAGING_OUT}/copyright ${VORNTEXT_PACKAGING_OUT}/changelog.gz
        DESTINATION ${VORNTEXT_DOC_DIR})
install(FILES ${VORNTEXT_PACKAGING_OUT}/vorntext.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VORNTEXT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${VORNTEXT_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_CONTACT "VornText developers <vorntext@derodiv.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop text workspace summoned with the clipboard's text")
# Each line of the long description stays within the 80 columns that package managers show.
set(CPACK_PACKAGE_DESCRIPTION
    "VornText transforms a pasted, typed, dropped or loaded text with one of
thirteen local tools (case conversion, cleaning, sorting, extraction,
readability and vocabulary reports, bionic reading, CSV to Markdown) and shows
the result as soon as typing stops. A global key (Ctrl+Space) brings the
window back with the clipboard's text; Ctrl+Enter copies the result and hides
the window. With Cloud Mode on, a rephraser, a translator and a detector of
machine-written text send the text to online services. A palette copies
emojis, kaomojis and symbols.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts that the glyph palette needs, as scripts/package.sh gives them from scripts/lib/deps.sh.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${VORNTEXT_PACKAGE_RECOMMENDS}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

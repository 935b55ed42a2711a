# Installation and Debian packages: one package per program, arcavo6 and
# arcavo5, each with its program in /usr/bin, its desktop entry and its icons
# in the hicolor theme. The two packages share no file, so both can be
# installed at once. Included by the top-level CMakeLists.txt after the two
# programs are defined; scripts/package.sh (or `cpack` in the build folder)
# then writes the .deb files.

set(ARCAVO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ARCAVO_ICON_SIZES 48 64 128 256)

include(GNUInstallDirs)

foreach(program Arcavo6 Arcavo5)
  string(TOLOWER ${program} component)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  install(FILES ${ARCAVO_PACKAGING_DIR}/${program}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${component})
  # One picture, installed under each program's own icon name.
  foreach(size ${ARCAVO_ICON_SIZES})
    install(FILES ${ARCAVO_PACKAGING_DIR}/icons/hicolor/${size}x${size}/apps/arcavo.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${component}.png COMPONENT ${component})
  endforeach()
  install(FILES ${ARCAVO_PACKAGING_DIR}/icons/arcavo.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${component}.svg COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME arcavo)
set(CPACK_PACKAGE_VENDOR "Kelmor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Appunti riservati in un archivio cifrato protetto da password")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Kelmor <kelmor@example.org>")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL arcavo6 arcavo5)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt 6 widgets libraries, the X11 platform plug-in that draws the window,
# and the fonts that stand in for the window's "Arial" and "MS Sans Serif".
# Where dpkg-shlibdeps is at hand it names the libraries the programs link,
# with their versions; otherwise they are named here.
find_program(ARCAVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ARCAVO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), qt6-qpa-plugins, fonts-liberation")
endif()

set(CPACK_DEBIAN_ARCAVO6_PACKAGE_NAME arcavo6)
set(CPACK_DEBIAN_ARCAVO5_PACKAGE_NAME arcavo5)
set(CPACK_COMPONENT_ARCAVO6_DESCRIPTION
    "Carte di credito con il PIN, documenti personali, fotografie e altri tipi\n\
di record definiti dall'utente, in un solo file di testo cifrato, Custa.dla.\n\
Arcavo6, versione 1.01.")
set(CPACK_COMPONENT_ARCAVO5_DESCRIPTION
    "Carte di credito con il PIN, documenti personali, fotografie e altri tipi\n\
di record definiti dall'utente, in un solo file di testo cifrato, Custa.dla.\n\
Arcavo5, la seconda edizione: stesso archivio e stesse funzioni di Arcavo6,\n\
un'altra scritta di versione e un altro colore per il campo Free.\n\
Versione 1.01.")

# --- arcavo-cli: the command-line companion, a package of its own ----------
# Needs QtCore only; both programs' packages recommend it.
install(TARGETS arcavo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT arcavocli)
# Debian keeps manual pages compressed, without a time stamp in the archive.
set(ARCAVO_CLI_MAN ${CMAKE_BINARY_DIR}/arcavo-cli.1.gz)
add_custom_command(OUTPUT ${ARCAVO_CLI_MAN}
                   COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/cli/arcavo-cli.1 > ${ARCAVO_CLI_MAN}
                   DEPENDS ${PROJECT_SOURCE_DIR}/cli/arcavo-cli.1)
add_custom_target(arcavo_cli_man ALL DEPENDS ${ARCAVO_CLI_MAN})
install(FILES ${ARCAVO_CLI_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT arcavocli)
set(CPACK_DEBIAN_ARCAVOCLI_PACKAGE_NAME arcavo-cli)
set(CPACK_DEBIAN_ARCAVOCLI_PACKAGE_DEPENDS "libqt6core6 (>= 6.4)")
set(CPACK_DEBIAN_ARCAVO6_PACKAGE_RECOMMENDS arcavo-cli)
set(CPACK_DEBIAN_ARCAVO5_PACKAGE_RECOMMENDS arcavo-cli)
set(CPACK_DEBIAN_ARCAVOCLI_DESCRIPTION
    "Archivio di Arcavo dal terminale: controllo, lettura, esportazione\n\
Controlla un file dati Custa.dla senza la password, elenca classi e record,\n\
mostra un record e esporta tutto l'archivio in XML di KeePass 2 o in CSV,\n\
per l'importazione in un gestore di password che cifra davvero.")
list(APPEND CPACK_COMPONENTS_ALL arcavocli)
# --- end of arcavo-cli ------------------------------------------------------

include(CPack)

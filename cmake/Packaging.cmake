# Installation and Debian packages: one package per program, arcavo6 and
# arcavo5, each with its program in /usr/bin, its manual page, its copyright
# file, changelog and guide in /usr/share/doc/<package>/, its desktop entry,
# its icons in the hicolor theme and its AppStream metadata. The two packages
# share no file, so both can be installed at once. Another package is one
# more call of arcavo_package and arcavo_package_documents. Included by the top-level CMakeLists.txt after the two
# programs are defined; scripts/package.sh (or `cpack` in the build folder)
# then writes the .deb files.

set(ARCAVO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ARCAVO_ICON_SIZES 48 64 128 256)
# Where the project publishes its pages and screenshots, for AppStream.
set(ARCAVO_HOMEPAGE "https://example.org/arcavo" CACHE STRING "The project's home page")
set(ARCAVO_SCREENSHOTS_URL "${ARCAVO_HOMEPAGE}/screenshots" CACHE STRING "Where docs/*.png are published")

set(ARCAVO_MAINTAINER "Kelmor <kelmor@example.org>")

include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/Changelog.cmake)
find_program(ARCAVO_GZIP gzip REQUIRED)
set(ARCAVO_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
# Directories in the packages are 0755 whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Compresses `source` into `output` as Debian wants it: gzip -9n, no name and
# no time stamp inside, so that the same sources give the same package.
function(arcavo_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${ARCAVO_GZIP} -9n -c ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()

# What every package holds besides its program: the copyright file, the
# changelog, the guide, and the manual page of `program` (which names `other`
# under "VEDERE ANCHE"). `helpfile` is the WinHelp file the program opens.
# The copyright file and the changelog (made from CHANGELOG.md) every package
# holds in /usr/share/doc/<package>/; `component` is the package's CPack
# component.
function(arcavo_package_notices package component)
  set(out ${ARCAVO_PACKAGING_OUT}/${package})
  arcavo_debian_changelog(${package} ${out}/changelog)
  arcavo_gzip(${out}/changelog ${out}/changelog.gz)
  add_custom_target(${package}_notices ALL DEPENDS ${out}/changelog.gz)
  install(FILES ${ARCAVO_PACKAGING_DIR}/debian/copyright ${out}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

function(arcavo_package_documents program package helpfile other)
  arcavo_package_notices(${package} ${package})
  set(out ${ARCAVO_PACKAGING_OUT}/${package})
  set(PROGRAM ${program})
  set(PACKAGE ${package})
  set(VERSION ${PROJECT_VERSION})
  set(HELPFILE ${helpfile})
  set(OTHER ${other})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/arcavo.1.in ${out}/${program}.1 @ONLY)
  arcavo_gzip(${out}/${program}.1 ${out}/${program}.1.gz)
  add_custom_target(${package}_documents ALL DEPENDS ${out}/${program}.1.gz)
  install(FILES ${ARCAVO_GUIDE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}/guida COMPONENT ${package})
  install(FILES ${out}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${package})
endfunction()

# A program with a window: its desktop entry, its icons and its AppStream
# metadata. `extra` is the description's paragraph of its own.
function(arcavo_package_desktop program package extra)
  set(VERSION ${PROJECT_VERSION})
  configure_file(${ARCAVO_PACKAGING_DIR}/${program}.desktop.in ${ARCAVO_PACKAGING_OUT}/${package}/${program}.desktop
                 @ONLY)
  install(FILES ${ARCAVO_PACKAGING_OUT}/${package}/${program}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${package})
  # One picture, installed under each program's own icon name.
  foreach(size ${ARCAVO_ICON_SIZES})
    install(FILES ${ARCAVO_PACKAGING_DIR}/icons/hicolor/${size}x${size}/apps/arcavo.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${package}.png COMPONENT ${package})
  endforeach()
  install(FILES ${ARCAVO_PACKAGING_DIR}/icons/arcavo.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${package}.svg COMPONENT ${package})
  set(PROGRAM ${program})
  set(EXTRA ${extra})
  set(APPSTREAM_ID org.example.${package})
  set(HOMEPAGE ${ARCAVO_HOMEPAGE})
  set(SCREENSHOTS ${ARCAVO_SCREENSHOTS_URL})
  set(metainfo ${ARCAVO_PACKAGING_OUT}/${package}/${APPSTREAM_ID}.metainfo.xml)
  configure_file(${ARCAVO_PACKAGING_DIR}/metainfo/metainfo.xml.in ${metainfo} @ONLY)
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${package})
endfunction()

# One Debian package per program: `package` holds `program` in /usr/bin and
# its documents; its control description is `description` (lines joined by
# "\n").
function(arcavo_package program package description)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${package})
  string(TOUPPER ${package} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${description}" PARENT_SCOPE)
  set(ARCAVO_PACKAGES ${ARCAVO_PACKAGES} ${package} PARENT_SCOPE)
endfunction()

set(ARCAVO_PACKAGES)
# Each description's first line is its package's synopsis (no package-wide
# summary is set, which CPack would put before every one). The file's
# cipher only keeps the text from a casual look: no synopsis calls the
# store encrypted.
set(ARCAVO_DESCRIPTION_COMMON
    "Carte di credito con il PIN, documenti personali, fotografie e altri tipi\n\
di record definiti dall'utente, in un solo file di testo, Custa.dla,\n\
protetto da una password, in una finestra con i testi in italiano.\n\
Il cifrario del file nasconde il testo a un'occhiata distratta ma non è\n\
crittografia: il file è protetto dai suoi permessi, riservati al\n\
proprietario. Licenza GPL-3.0-or-later.")
arcavo_package(Arcavo6 arcavo6 "Appunti riservati protetti da password, nascosti a un'occhiata distratta\n\
${ARCAVO_DESCRIPTION_COMMON}\nArcavo6, versione ${PROJECT_VERSION}.")
arcavo_package_documents(Arcavo6 arcavo6 ARCAVOHELP.hlp Arcavo5)
arcavo_package_desktop(Arcavo6 arcavo6 "Arcavo6 è l'edizione principale, versione ${PROJECT_VERSION}.")
arcavo_package(Arcavo5 arcavo5 "Appunti riservati protetti da password, seconda edizione di Arcavo6\n\
${ARCAVO_DESCRIPTION_COMMON}\n\
Arcavo5, la seconda edizione: stesso archivio e stesse funzioni di Arcavo6,\n\
un'altra scritta di versione e un altro colore per il campo Free.\n\
Versione ${PROJECT_VERSION}.")
arcavo_package_documents(Arcavo5 arcavo5 Arcavo2k2.hlp Arcavo6)
arcavo_package_desktop(Arcavo5 arcavo5
  "Arcavo5 è la seconda edizione: stesso archivio e stesse funzioni di Arcavo6, un'altra scritta di versione e un altro colore per il campo Free.")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME arcavo)
set(CPACK_PACKAGE_VENDOR "Kelmor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${ARCAVO_MAINTAINER}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ARCAVO_PACKAGES})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt 6 widgets libraries, the X11 platform plug-in that draws the window,
# the fonts that stand in for the window's "Arial" and "MS Sans Serif", and
# Qt's Italian catalogue (its buttons and menus in Italian).
# Where dpkg-shlibdeps is at hand it names the libraries the programs link,
# with their versions; otherwise they are named here.
find_program(ARCAVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ARCAVO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation, qt6-translations-l10n")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), \
qt6-qpa-plugins, fonts-liberation, qt6-translations-l10n")
endif()

set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# --- arcavo-cli: the command-line companion, a package of its own ----------
# Needs QtCore only; both programs' packages recommend it.
install(TARGETS arcavo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT arcavocli)
# Debian keeps manual pages compressed, without a time stamp in the archive.
# Its version is the project's, as for every other page.
set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/docs/man/arcavo-cli.1 ${ARCAVO_PACKAGING_OUT}/arcavo-cli/arcavo-cli.1 @ONLY)
set(ARCAVO_CLI_MAN ${CMAKE_BINARY_DIR}/arcavo-cli.1.gz)
add_custom_command(OUTPUT ${ARCAVO_CLI_MAN}
                   COMMAND gzip -9n -c ${ARCAVO_PACKAGING_OUT}/arcavo-cli/arcavo-cli.1 > ${ARCAVO_CLI_MAN}
                   DEPENDS ${ARCAVO_PACKAGING_OUT}/arcavo-cli/arcavo-cli.1)
add_custom_target(arcavo_cli_man ALL DEPENDS ${ARCAVO_CLI_MAN})
install(FILES ${ARCAVO_CLI_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT arcavocli)
arcavo_package_notices(arcavo-cli arcavocli)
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

# What `cmake --install` puts in place and how `cpack -G DEB` packs it: the program and the
# headless run in bin/, the menu entry, the icon and the copyright file in share/. Nothing else is
# installed: the tests, the benchmarks and the developer tools stay in the build folder.
#
# sostavo.png is sostavo.svg rendered once, with librsvg's tool:
#   rsvg-convert -w 256 -h 256 packaging/sostavo.svg -o packaging/sostavo.png
include(GNUInstallDirs)

if(TARGET sostavo)
  install(TARGETS sostavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET sostavo AND NOT WIN32)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/sostavo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/sostavo.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/sostavo.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
endif()
if(NOT WIN32)
  # Who holds the rights and under which licences, in Debian's machine-readable format (DEP-5):
  # the program's own, and Qt's, which it links.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
if(TARGET sostavo-run)
  install(TARGETS sostavo-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(CPACK_PACKAGE_NAME sostavo)
set(CPACK_PACKAGE_VENDOR "Sostavo")
set(CPACK_PACKAGE_CONTACT "Sostavo maintainers <maintainers@sostavo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sostituzione del codice IVA nelle tabelle Paradox del gestionale")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
     "Sostavo sostituisce un codice IVA con un altro nelle tabelle Paradox (.DB) del"
     "gestionale: anagrafica articoli, dati di fatturazione e bolli, listini clienti,"
     "anagrafica clienti; su richiesta ricalcola i prezzi ivati con la nuova aliquota."
     "Lavora sul posto, record per record, a gestionale chiuso."
     "Comprende la finestra (sostavo) e l'elaborazione senza finestra (sostavo-run).")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # sostavo_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps; the window also needs Qt's platform
# plugins, which it loads at run time and so links to nothing, and the font its controls are
# sized for (Liberation Sans, with the widths of Arial).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-liberation | fonts-liberation2")

include(CPack)

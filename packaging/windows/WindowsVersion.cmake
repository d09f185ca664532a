# Version information for a Windows program (a VERSIONINFO resource): its name, what it is, and the
# project's version as four numbers, as Explorer and the installer's Add/Remove entry show them.
# Elsewhere it does nothing.
function(sostavo_windows_version target description)
  if(NOT WIN32)
    return()
  endif()
  set(numbers ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
  list(TRANSFORM numbers REPLACE "^$" "0")
  list(JOIN numbers "," SOSTAVO_RC_NUMBERS)
  set(SOSTAVO_RC_NAME ${target})
  set(SOSTAVO_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

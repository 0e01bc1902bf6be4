# Lays out the installation medium in MEDIUM from the files the build made.
# Run by the `medium` target, which passes every path.

foreach(var MEDIUM PROGRAM INSTALLER REGSVR32 PREPARE DRIVERS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "medium.cmake: falta ${var}")
  endif()
endforeach()
if("${LIBMYSQL}" STREQUAL "" OR NOT EXISTS "${LIBMYSQL}")
  message(FATAL_ERROR "No se puede hacer el medio de instalacion: falta libmysql.dll "
                      "(la biblioteca cliente de MySQL del programa no esta en esta compilacion)")
endif()

# A medium made again holds nothing of the one before.
file(REMOVE_RECURSE "${MEDIUM}")
file(MAKE_DIRECTORY "${MEDIUM}")

file(COPY_FILE "${PROGRAM}" "${MEDIUM}/velmoralite.exe")
file(COPY_FILE "${LIBMYSQL}" "${MEDIUM}/libmysql.dll")
foreach(driver commpro comms plce tcpcomm usbcomm rscomm rscagent clockkeeper clocksdk)
  if(NOT EXISTS "${DRIVERS}/${driver}.dll")
    message(FATAL_ERROR "No se puede hacer el medio de instalacion: falta ${DRIVERS}/${driver}.dll")
  endif()
  file(COPY_FILE "${DRIVERS}/${driver}.dll" "${MEDIUM}/${driver}.dll")
endforeach()
file(COPY_FILE "${INSTALLER}" "${MEDIUM}/instalvelmorab")
file(COPY_FILE "${REGSVR32}" "${MEDIUM}/regsvr32")

# The shipped tables, made as a working folder is prepared, with settings of
# their own: the builder's cipher key, administrator password or settings
# file must not end up on the medium. The password made for the
# administrator is thrown away, so nobody knows it; the installer sets the
# administrator's password when it puts the table in place.
set(scratch "${MEDIUM}.tablas")
file(REMOVE_RECURSE "${scratch}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=VELMORA_ADMIN_PASSWORD --unset=VELMORA_CIPHER_KEY
          "VELMORA_CONFIG=${scratch}/ninguno.ini" "${PREPARE}" "${scratch}/tablas"
  OUTPUT_QUIET
  RESULT_VARIABLE prepared)
if(NOT prepared EQUAL 0)
  message(FATAL_ERROR "No se pudieron hacer las tablas del medio de instalacion (${prepared})")
endif()
file(COPY_FILE "${scratch}/tablas/voperado.dbf" "${MEDIUM}/voperado.dbf")
file(COPY_FILE "${scratch}/tablas/user020.dat" "${MEDIUM}/user020.dat")
file(REMOVE_RECURSE "${scratch}")

# The installer installs from its current folder; the launcher starts it in
# the medium's folder wherever it is started from.
file(WRITE "${MEDIUM}/instalar"
"#!/bin/sh\n# Starts the installer in the installation medium's folder.\ncd \"$(dirname \"$0\")\" || exit 1\nexec ./instalvelmorab \"$@\"\n")
file(CHMOD "${MEDIUM}/instalar" "${MEDIUM}/instalvelmorab" "${MEDIUM}/regsvr32" "${MEDIUM}/velmoralite.exe"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
message(STATUS "Medio de instalacion listo: ${MEDIUM}")

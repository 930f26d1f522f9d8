# cpack -G ZIP: Kelvane-VERSION-windows-ARCH.zip, one folder with Kelvane.dll,
# kelvane.jar, README-windows.md and the documentation. The DLL and the jar
# sit side by side, where BsfLoadJava looks for the jars and Java's runner
# for the DLL.
#
# The Windows builds compile the Java side only for the JNI headers of their
# natives; the zip takes the kelvane.jar of the Linux build, which
# KELVANE_WINDOWS_JAR names (scripts/windows-package.sh passes it). Without it
# there is no package configuration, and cpack says so.
set(KELVANE_WINDOWS_JAR "" CACHE FILEPATH
    "kelvane.jar of the Linux build, for the Windows zip")
if(NOT KELVANE_WINDOWS_JAR)
  return()
endif()
if(NOT EXISTS "${KELVANE_WINDOWS_JAR}")
  message(FATAL_ERROR "KELVANE_WINDOWS_JAR: no file ${KELVANE_WINDOWS_JAR}")
endif()

install(FILES $<TARGET_FILE:Kelvane> DESTINATION .)
install(FILES ${KELVANE_WINDOWS_JAR} DESTINATION . RENAME kelvane.jar)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README-windows.md DESTINATION .)
file(GLOB kelvane_docs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/*)
install(FILES ${kelvane_docs} DESTINATION docs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Kelvane)
set(CPACK_PACKAGE_VENDOR "Kelvane developers")
set(CPACK_SYSTEM_NAME windows-${KELVANE_WINDOWS_ARCH})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "bridge between Rexx programs and Java in one process")
include(CPack)

# The installation's folders, which the build needs before the Java side is
# compiled (the jar learns from them where the installed library lies).
#
# /usr unless the prefix is chosen: only there do the loader, the JDK and
# the library's own search for the jars find everything with no settings.
# Under the prefix /usr, the library goes into the multiarch folder
# (/usr/lib/x86_64-linux-gnu), where the dynamic loader, and so RxFuncAdd,
# finds it with no LD_LIBRARY_PATH.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
endif()
set(CMAKE_INSTALL_DOCDIR share/doc/kelvane CACHE PATH "Documentation folder")
include(GNUInstallDirs)
set(KELVANE_INSTALL_JAR_DIR ${CMAKE_INSTALL_DATADIR}/java)
file(RELATIVE_PATH KELVANE_LIBRARY_FOLDER_FROM_JAR
     ${CMAKE_INSTALL_FULL_DATADIR}/java ${CMAKE_INSTALL_FULL_LIBDIR})
set(KELVANE_LIBRARY_FILE
    ${KELVANE_LIBRARY_PREFIX}${KELVANE_LIBRARY_NAME}${CMAKE_SHARED_LIBRARY_SUFFIX})

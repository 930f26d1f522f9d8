# cmake --install and the Debian package, in the folders of
# KelvaneInstallDirs.cmake. A link to the library in the jni folder below
# its own puts it on the default java.library.path of Debian's JDKs. The jar
# goes to /usr/share/java beside bsf.jar and commons-logging.jar, the
# documentation and the examples to /usr/share/doc/kelvane.
# kelvane-languages.jar goes beside kelvane.jar, whose manifest names it.
install(TARGETS Kelvane LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The link is made in the build tree and installed as a link.
set(kelvane_jni_link ${CMAKE_CURRENT_BINARY_DIR}/jni/$<TARGET_FILE_NAME:Kelvane>)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/jni)
add_custom_command(TARGET Kelvane POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink ../$<TARGET_FILE_NAME:Kelvane>
          ${kelvane_jni_link}
  VERBATIM)
install(FILES ${kelvane_jni_link} DESTINATION ${CMAKE_INSTALL_LIBDIR}/jni)

if(KELVANE_JAR)
  install_jar(kelvane_jar DESTINATION ${KELVANE_INSTALL_JAR_DIR})
  install_jar(kelvane_languages_jar DESTINATION ${KELVANE_INSTALL_JAR_DIR})
endif()

file(GLOB kelvane_docs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/*)
install(FILES README.md ${kelvane_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB kelvane_examples CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/examples/*)
install(FILES ${kelvane_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# cpack -G DEB: one package, kelvane, for the machine's architecture.
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VENDOR "Kelvane developers")
set(CPACK_PACKAGE_CONTACT "Kelvane developers <kelvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "bridge between Rexx programs and Java in one process")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvane lets Rexx programs (Regina) start a Java VM and work with Java
objects through the BSF external function, and lets Java programs run Rexx
scripts through Apache BSF.")
set(CPACK_DEBIAN_PACKAGE_SECTION java)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libregina3, libbsf-java, libcommons-logging-java, default-jre-headless | java17-runtime-headless")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)

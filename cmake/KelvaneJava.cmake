# The Java side: the peer classes and the BSF engine, built against Debian's
# bsf.jar into kelvane.jar, together with the resource that announces the
# engine to BSF.
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)

find_jar(KELVANE_BSF_JAR NAMES bsf PATHS /usr/share/java REQUIRED)
# BSFManager logs through commons-logging, so every program that makes one
# needs it on its class path (Debian's libbsf-java does not pull it in).
find_jar(KELVANE_COMMONS_LOGGING_JAR NAMES commons-logging PATHS /usr/share/java REQUIRED)
set(KELVANE_JAVA_EXECUTABLE ${Java_JAVA_EXECUTABLE})
# Not the path lint: javac follows our jar's Class-Path into Debian's
# commons-logging.jar, whose own Class-Path names optional jars that are
# rarely installed.
set(CMAKE_JAVA_COMPILE_FLAGS --release 17 -Xlint:all,-path -Werror)

# The project's version and the manifest come from the build. Class-Path
# names the two jars by absolute path, so the jar finds them from the build
# tree and from /usr/share/java alike, and then kelvane-languages.jar beside
# it, whatever folder that is.
#
# BSF takes the engine of a language from the last of the files
# org/apache/bsf/Languages.properties on its class path, and bsf.jar's own
# file names another class for "rexx". kelvane-languages.jar holds our file
# and comes after bsf.jar in every order of the class path that names
# kelvane.jar: a class loader puts a jar's Class-Path entries right after the
# jar, and skips a jar it has already opened under the same name. That
# name may be bsf.jar's link (as Ant and our manifest give it) or the file
# it links to (as the JDK's -cp gives it, resolving links), so both are
# named.
get_filename_component(KELVANE_BSF_JAR_FILE ${KELVANE_BSF_JAR} REALPATH)
set(KELVANE_MANIFEST_BSF ${KELVANE_BSF_JAR})
if(NOT KELVANE_BSF_JAR_FILE STREQUAL KELVANE_BSF_JAR)
  string(APPEND KELVANE_MANIFEST_BSF " ${KELVANE_BSF_JAR_FILE}")
endif()
set(KELVANE_MANIFEST_CLASS_PATH
    "${KELVANE_MANIFEST_BSF} ${KELVANE_COMMONS_LOGGING_JAR} kelvane-languages.jar")
set(KELVANE_JAVA_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/generated/java)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/java/templates/KelvaneVersion.java.in
               ${KELVANE_JAVA_GENERATED}/org/telvix/bsf/engines/rexx/KelvaneVersion.java
               @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/java/templates/MANIFEST.MF.in
               ${KELVANE_JAVA_GENERATED}/MANIFEST.MF @ONLY)

file(GLOB_RECURSE KELVANE_JAVA_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/java/src/*.java)
if(KELVANE_JAVA_SOURCES)
  add_jar(kelvane_jar SOURCES ${KELVANE_JAVA_SOURCES}
            ${KELVANE_JAVA_GENERATED}/org/telvix/bsf/engines/rexx/KelvaneVersion.java
          RESOURCES NAMESPACE org/apache/bsf
            ${CMAKE_CURRENT_SOURCE_DIR}/java/resources/org/apache/bsf/Languages.properties
          NAMESPACE META-INF/services
            ${CMAKE_CURRENT_SOURCE_DIR}/java/resources/META-INF/services/javax.script.ScriptEngineFactory
          INCLUDE_JARS ${KELVANE_BSF_JAR}
          MANIFEST ${KELVANE_JAVA_GENERATED}/MANIFEST.MF
          OUTPUT_NAME kelvane)
  get_target_property(KELVANE_JAR kelvane_jar JAR_FILE)
  add_jar(kelvane_languages_jar
          RESOURCES NAMESPACE org/apache/bsf
            ${CMAKE_CURRENT_SOURCE_DIR}/java/resources/org/apache/bsf/Languages.properties
          OUTPUT_NAME kelvane-languages)
  add_dependencies(kelvane_jar kelvane_languages_jar)
  get_target_property(KELVANE_LANGUAGES_JAR kelvane_languages_jar JAR_FILE)
endif()

# The Java side: the peer classes and the BSF engine, built against Debian's
# bsf.jar into kelvane.jar.
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)

find_jar(KELVANE_BSF_JAR NAMES bsf PATHS /usr/share/java REQUIRED)
set(KELVANE_JAVA_EXECUTABLE ${Java_JAVA_EXECUTABLE})

file(GLOB_RECURSE KELVANE_JAVA_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/java/src/*.java)
if(KELVANE_JAVA_SOURCES)
  add_jar(kelvane_jar SOURCES ${KELVANE_JAVA_SOURCES}
          INCLUDE_JARS ${KELVANE_BSF_JAR}
          OUTPUT_NAME kelvane)
  get_target_property(KELVANE_JAR kelvane_jar JAR_FILE)
endif()

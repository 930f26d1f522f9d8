# The Java side: the peer classes and the BSF engine, built against Debian's
# bsf.jar into kelvane.jar, together with the resource that announces the
# engine to BSF. Both builds compile it, with the build machine's javac: the
# natives include the headers that javac -h makes of the classes
# (kelvane_jni_headers), so that a native method or a shared constant that
# changes on one side and not on the other fails the build. The Windows
# build does not ship the jar.
#
# Also the binding class (java/binding), which is not in the jar: the
# library holds its bytes (kelvane_binding_class) and defines it in the
# VM's boot loader, see docs/host.md.
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)

# The jars live on the build machine, also for the cross build, whose
# search is otherwise confined to the mingw tree.
find_file(KELVANE_BSF_JAR NAMES bsf.jar PATHS /usr/share/java
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# BSFManager logs through commons-logging, so every program that makes one
# needs it on its class path (Debian's libbsf-java does not pull it in).
find_file(KELVANE_COMMONS_LOGGING_JAR NAMES commons-logging.jar
          PATHS /usr/share/java NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(KELVANE_JAVA_EXECUTABLE ${Java_JAVA_EXECUTABLE})
# Not the path lint: javac follows our jar's Class-Path into Debian's
# commons-logging.jar, whose own Class-Path names optional jars that are
# rarely installed.
set(KELVANE_JAVAC_FLAGS --release 17 -Xlint:all,-path -Werror)
set(CMAKE_JAVA_COMPILE_FLAGS ${KELVANE_JAVAC_FLAGS})

# The project's version, the installation's folders and the manifest come
# from the build. Class-Path names the two jars by absolute path, so the
# jar finds them from the build tree and from /usr/share/java alike, and
# then kelvane-languages.jar beside it, whatever folder that is.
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
set(KELVANE_GENERATED_INCLUDE ${CMAKE_CURRENT_BINARY_DIR}/generated/include)
set(KELVANE_JAVA_PACKAGE_DIR ${KELVANE_JAVA_GENERATED}/org/telvix/bsf/engines/rexx)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/java/templates/KelvaneVersion.java.in
               ${KELVANE_JAVA_PACKAGE_DIR}/KelvaneVersion.java @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/java/templates/KelvaneInstallation.java.in
               ${KELVANE_JAVA_PACKAGE_DIR}/KelvaneInstallation.java @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/java/templates/MANIFEST.MF.in
               ${KELVANE_JAVA_GENERATED}/MANIFEST.MF @ONLY)
set(KELVANE_JAVA_GENERATED_SOURCES
    ${KELVANE_JAVA_PACKAGE_DIR}/KelvaneVersion.java
    ${KELVANE_JAVA_PACKAGE_DIR}/KelvaneInstallation.java)

file(GLOB_RECURSE KELVANE_JAVA_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/java/src/*.java)
# The Windows build's jar lies apart from the DLL, where BsfLoadJava, which
# looks for our jar beside the library, does not take it for an installed
# one.
set(jar_dir ${CMAKE_CURRENT_BINARY_DIR})
if(WIN32)
  set(jar_dir ${CMAKE_CURRENT_BINARY_DIR}/java-side)
endif()
# The jar's string concatenations are compiled as StringBuilder calls, as
# the JDK compiles its own base module: javac's default makes each of them
# an invokedynamic whose first run bootstraps StringConcatFactory, some
# milliseconds that the first script of a fresh VM would wait for. The other
# jars (tests, benchmarks) keep the default.
set(CMAKE_JAVA_COMPILE_FLAGS ${KELVANE_JAVAC_FLAGS} -XDstringConcat=inline)
add_jar(kelvane_jar SOURCES ${KELVANE_JAVA_SOURCES} ${KELVANE_JAVA_GENERATED_SOURCES}
        RESOURCES NAMESPACE org/apache/bsf
          ${CMAKE_CURRENT_SOURCE_DIR}/java/resources/org/apache/bsf/Languages.properties
        NAMESPACE META-INF/services
          ${CMAKE_CURRENT_SOURCE_DIR}/java/resources/META-INF/services/javax.script.ScriptEngineFactory
        INCLUDE_JARS ${KELVANE_BSF_JAR}
        MANIFEST ${KELVANE_JAVA_GENERATED}/MANIFEST.MF
        OUTPUT_NAME kelvane
        OUTPUT_DIR ${jar_dir}
        GENERATE_NATIVE_HEADERS kelvane_jni_headers
          DESTINATION ${KELVANE_GENERATED_INCLUDE}/text)
set(CMAKE_JAVA_COMPILE_FLAGS ${KELVANE_JAVAC_FLAGS})
get_target_property(KELVANE_JAR kelvane_jar JAR_FILE)
add_jar(kelvane_languages_jar
        RESOURCES NAMESPACE org/apache/bsf
          ${CMAKE_CURRENT_SOURCE_DIR}/java/resources/org/apache/bsf/Languages.properties
        OUTPUT_NAME kelvane-languages
        OUTPUT_DIR ${jar_dir})
add_dependencies(kelvane_jar kelvane_languages_jar)
get_target_property(KELVANE_LANGUAGES_JAR kelvane_languages_jar JAR_FILE)

# The sources include the generated headers by their layer, as they do every
# header of src/: the classes' headers belong to the contract of the text
# layer ("text/org_telvix_..._RexxRun.h"), the binding class's header and
# bytes to the jni layer ("jni/native_binding_class.h").
target_include_directories(kelvane_jni_headers INTERFACE ${KELVANE_GENERATED_INCLUDE})

# The binding class: its header and its bytes as a C array.
set(binding_source
    ${CMAKE_CURRENT_SOURCE_DIR}/java/binding/org/telvix/bsf/engines/rexx/binding/NativeBinding.java)
set(binding_dir ${KELVANE_GENERATED_INCLUDE}/jni)
set(binding_classes ${CMAKE_CURRENT_BINARY_DIR}/generated/binding-classes)
set(binding_header ${binding_dir}/org_telvix_bsf_engines_rexx_binding_NativeBinding.h)
set(binding_bytes ${binding_dir}/native_binding_class.h)
add_custom_command(
  OUTPUT ${binding_header} ${binding_bytes}
  COMMAND ${Java_JAVAC_EXECUTABLE} ${KELVANE_JAVAC_FLAGS} -h ${binding_dir}
          -d ${binding_classes} ${binding_source}
  COMMAND ${CMAKE_COMMAND}
          -DCLASS_FILE=${binding_classes}/org/telvix/bsf/engines/rexx/binding/NativeBinding.class
          -DOUTPUT=${binding_bytes} -DNAME=kNativeBindingClass
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/EmbedClassFile.cmake
  DEPENDS ${binding_source} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/EmbedClassFile.cmake
  COMMENT "Compiling the binding class and embedding its bytes"
  VERBATIM)
add_custom_target(kelvane_binding_class_files DEPENDS ${binding_header} ${binding_bytes})
add_library(kelvane_binding_class INTERFACE)
target_include_directories(kelvane_binding_class INTERFACE ${KELVANE_GENERATED_INCLUDE})
add_dependencies(kelvane_binding_class kelvane_binding_class_files)

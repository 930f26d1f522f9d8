# The JDK's home on the build machine, KELVANE_JAVA_HOME: JAVA_HOME when set,
# else where javac really lives. Both builds take jni.h from it
# (JAVA_INCLUDE_PATH); the JVM itself is never linked.
if(DEFINED ENV{JAVA_HOME} AND EXISTS "$ENV{JAVA_HOME}/include/jni.h")
  set(KELVANE_JAVA_HOME "$ENV{JAVA_HOME}")
else()
  find_program(KELVANE_JAVAC javac REQUIRED)
  file(REAL_PATH "${KELVANE_JAVAC}" javac_path)
  get_filename_component(javac_dir "${javac_path}" DIRECTORY)
  get_filename_component(KELVANE_JAVA_HOME "${javac_dir}" DIRECTORY)
endif()
find_path(JAVA_INCLUDE_PATH jni.h PATHS "${KELVANE_JAVA_HOME}/include"
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

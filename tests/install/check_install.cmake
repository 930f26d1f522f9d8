# Installs the build into ROOT (as DESTDIR) and checks what landed there:
# the library in LIBDIR with its link in LIBDIR/jni, the jar in
# DATADIR/java with its manifest and kelvane-languages.jar beside it, the
# documentation in DOCDIR, and nothing
# outside those three folders.
if(NOT ROOT MATCHES "^/.+/root$")
  message(FATAL_ERROR "FAIL: refusing to install into '${ROOT}'")
endif()
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${ROOT}
                        ${CMAKE_COMMAND} --install ${BUILD}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

function(fail text)
  message(FATAL_ERROR "FAIL: ${text}")
endfunction()

set(library ${ROOT}${LIBDIR}/${LIBRARY})
set(link ${ROOT}${LIBDIR}/jni/${LIBRARY})
set(jar ${ROOT}${DATADIR}/java/kelvane.jar)
if(NOT EXISTS ${library} OR IS_SYMLINK ${library})
  fail("the library is not a file in ${LIBDIR}")
endif()
if(IS_SYMLINK ${link})
  file(READ_SYMLINK ${link} target)
endif()
if(NOT target STREQUAL "../${LIBRARY}")
  fail("${LIBDIR}/jni/${LIBRARY} is not a link to ../${LIBRARY}")
endif()
if(NOT EXISTS ${jar})
  fail("no kelvane.jar in ${DATADIR}/java")
endif()
set(languages_jar ${ROOT}${DATADIR}/java/kelvane-languages.jar)
if(NOT EXISTS ${languages_jar})
  fail("no kelvane-languages.jar beside kelvane.jar")
endif()
file(ARCHIVE_EXTRACT INPUT ${languages_jar} DESTINATION ${ROOT}/languages
     PATTERNS org/apache/bsf/Languages.properties)
file(STRINGS ${ROOT}/languages/org/apache/bsf/Languages.properties engine
     REGEX "^rexx = org.telvix.bsf.engines.rexx.RexxEngine,")
if(NOT engine)
  fail("kelvane-languages.jar does not map rexx to our engine")
endif()
file(REMOVE_RECURSE ${ROOT}/languages)
foreach(doc README.md functions.md troubleshooting.md commands.md
            examples/java_from_rexx.rexx)
  if(NOT EXISTS ${ROOT}${DOCDIR}/${doc})
    fail("no ${doc} in ${DOCDIR}")
  endif()
endforeach()

# The manifest, as the jar tool wrote it.
file(ARCHIVE_EXTRACT INPUT ${jar} DESTINATION ${ROOT}/manifest
     PATTERNS META-INF/MANIFEST.MF)
file(READ ${ROOT}/manifest/META-INF/MANIFEST.MF manifest)
string(REPLACE "\r" "" manifest "${manifest}")
string(REPLACE "\n " "" manifest "${manifest}")
# Class-Path: bsf.jar, under its other name too where it is a link, then
# commons-logging.jar, and last the jar with our language file.
if(NOT manifest MATCHES "\nClass-Path: /usr/share/java/bsf.jar( [^ \n]+)? /usr/share/java/commons-logging.jar kelvane-languages.jar\n")
  fail("the manifest's Class-Path does not end with kelvane-languages.jar after bsf.jar:\n${manifest}")
endif()
foreach(line
    "Implementation-Version: ${VERSION}"
    "Enable-Native-Access: ALL-UNNAMED"
    "Main-Class: org.telvix.bsf.engines.rexx.RexxRunner")
  string(FIND "${manifest}" "${line}\n" at)
  if(at EQUAL -1)
    fail("the manifest lacks '${line}':\n${manifest}")
  endif()
endforeach()

file(REMOVE_RECURSE ${ROOT}/manifest)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/*)
foreach(file IN LISTS installed)
  if(NOT "/${file}" MATCHES "^(${LIBDIR}|${DATADIR}/java|${DOCDIR})/")
    fail("${file} installed outside the three folders")
  endif()
endforeach()
message("ok - installed:\n${installed}")

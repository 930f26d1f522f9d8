# Writes the bytes of a class file as a C++ array, for the library to define
# the class with them:
#   cmake -DCLASS_FILE=A.class -DOUTPUT=a.h -DNAME=kA -P EmbedClassFile.cmake
file(READ ${CLASS_FILE} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
       "\\1\n  " bytes "${bytes}")
get_filename_component(class ${CLASS_FILE} NAME)
file(WRITE ${OUTPUT}.tmp
"// Generated from ${class} by cmake/EmbedClassFile.cmake; do not edit.
static const unsigned char ${NAME}[] = {
  ${bytes}
};
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

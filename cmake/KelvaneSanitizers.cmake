# Instruments the whole build with the sanitizers named in KELVANE_SANITIZE.
if(KELVANE_SANITIZE)
  add_compile_options(-fsanitize=${KELVANE_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${KELVANE_SANITIZE})
endif()

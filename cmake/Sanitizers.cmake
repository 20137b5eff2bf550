if(ZEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZEL_FUZZ)
  # Coverage instrumentation everywhere, so that the fuzzers see the libraries they drive.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

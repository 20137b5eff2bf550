if(ZEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZEL_FUZZ)
  # Coverage instrumentation everywhere, so that the fuzzers see the libraries they drive.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# ThreadSanitizer (with clang), for the tests that run several threads at once; not with ZEL_SANITIZE.
option(ZEL_TSAN "Build with ThreadSanitizer" OFF)
if(ZEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

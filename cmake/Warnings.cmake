# kelto_warnings(TARGET...): the warnings every target of ours builds with, errors not included.
function(kelto_warnings)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion)
  endforeach()
endfunction()

# Warnings are errors in our own code; dependencies are built elsewhere and never see these flags.
function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter)
endfunction()

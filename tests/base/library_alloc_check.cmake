# Fails when library code calls TrackedAlloc, TrackedCalloc or TrackedRealloc directly: the library's
# own blocks go through LibraryAlloc, LibraryCalloc and LibraryRealloc (base/memory.h), which give
# them no source position, so that the leak list at shut-down names only the game's blocks.
# The tracked-memory pair itself and the log (whose blocks carry line -1) are the only exceptions.
# cmake -DQV_SOURCE_DIR=<repository> -P library_alloc_check.cmake
cmake_minimum_required(VERSION 3.20)
set(folders api base file font graphics image input movie net softrender sound)
set(allowed base/memory.h base/memory.cpp base/log.cpp)

set(found "")
foreach(folder ${folders})
  file(GLOB_RECURSE sources RELATIVE ${QV_SOURCE_DIR}
       ${QV_SOURCE_DIR}/${folder}/*.cpp ${QV_SOURCE_DIR}/${folder}/*.h ${QV_SOURCE_DIR}/${folder}/*.c)
  foreach(source ${sources})
    if(source IN_LIST allowed)
      continue()
    endif()
    file(STRINGS ${QV_SOURCE_DIR}/${source} lines REGEX "Tracked(Alloc|Calloc|Realloc)[ \t]*\\(")
    foreach(line ${lines})
      # DumpTrackedAlloc() and the like are other functions.
      if(line MATCHES "(^|[^A-Za-z0-9_])Tracked(Alloc|Calloc|Realloc)[ \t]*\\(")
        string(STRIP "${line}" line)
        string(APPEND found "  ${source}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "library code allocates with a source position; use LibraryAlloc, LibraryCalloc "
                      "or LibraryRealloc:\n${found}")
endif()
message(STATUS "every library allocation goes through the Library* helpers")

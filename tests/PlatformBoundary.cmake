# Every call of the operating system lives in src/platform/: a source file elsewhere that
# includes a system's own header, or asks the compiler for a byte swap, fails this test.
# So does an include across the front ends: the window (src/app), corvane-cli (src/cli) and
# the page (src/web) stand side by side over the libraries and meet only in them, and the
# console library that corvane-cli links draws nothing.
cmake_minimum_required(VERSION 3.25) # for IN_LIST

file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
set(found "")
foreach(source IN LISTS sources)
    if(source MATCHES "/src/platform/")
        continue()
    endif()
    file(STRINGS ${source} lines REGEX "#include <(unistd|fcntl|pthread|signal|dirent|poll|dlfcn)\\.h>|#include <(sys|linux)/|__builtin_bswap")
    foreach(line IN LISTS lines)
        string(APPEND found "\n  ${source}: ${line}")
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "the operating system is called outside src/platform/:${found}")
endif()

# Each header's folder, by its name: an include names a header by its name alone, so one
# name in two folders could mean either.
set(front_ends app cli web)
file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h)
foreach(header IN LISTS headers)
    string(REGEX MATCH "^[^/]+" folder ${header})
    get_filename_component(name ${header} NAME)
    if(DEFINED folder_of_${name})
        string(APPEND found "\n  ${name} is in src/${folder_of_${name}} and in src/${folder}")
    endif()
    set(folder_of_${name} ${folder})
endforeach()
foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${SOURCE_DIR}/src ${source})
    string(REGEX MATCH "^[^/]+" folder ${relative})
    set(barred ${front_ends})
    list(REMOVE_ITEM barred ${folder})
    if(folder STREQUAL "console")
        list(APPEND barred draw)
    endif()
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
        get_filename_component(name ${included} NAME)
        if(DEFINED folder_of_${name} AND "${folder_of_${name}}" IN_LIST barred)
            string(APPEND found "\n  src/${relative} includes ${name} of src/${folder_of_${name}}")
        endif()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "a folder includes what it may not:${found}")
endif()

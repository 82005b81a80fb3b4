# How a shipped library is built.

# qz_sources(<variable> <folder>...): every C++ source in and below the folders.
function(qz_sources variable)
    list(TRANSFORM ARGN APPEND /*.cpp OUTPUT_VARIABLE patterns)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# qz_shipped_code(<target>): the stricter options of code that users run.
function(qz_shipped_code target)
    target_compile_options(${target} PRIVATE -Wconversion -Wno-sign-conversion -Wvla -Wmissing-declarations)
    if(NOT QZ_SANITIZER)
        target_compile_options(${target} PRIVATE -U_FORTIFY_SOURCE $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    endif()
endfunction()

# qz_export(<target> <list>...): exports the names in the lists (one per line, # comments) and hides all else.
# A listed name that nothing defines fails the link.
function(qz_export target)
    set(names)
    foreach(list_file IN LISTS ARGN)
        file(STRINGS ${list_file} listed REGEX "^[A-Za-z_]")
        list(APPEND names ${listed})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
    endforeach()
    list(JOIN names ";\n    " globals)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n    @globals@;\n  local: *;\n};\n" @ONLY)
    target_link_options(${target} PRIVATE LINKER:--version-script=${script},--no-undefined-version)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# qz_add_library(<name> SOURCES <file>... EXPORTS <list> [LINK <library>...] [WITH_CRYPTO] [NODELETE])
#   WITH_CRYPTO  carries and exports a copy of the crypto library.
#   NODELETE     stays mapped after dlclose: for a library that leaves destructors or pointers behind.
function(qz_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "WITH_CRYPTO;NODELETE" "EXPORTS" "SOURCES;LINK")
    add_library(${name} SHARED ${arg_SOURCES})
    set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
        QZ_REQUIRES "${arg_LINK}")
    if(arg_LINK)
        set_target_properties(${name} PROPERTIES INSTALL_RPATH $ORIGIN)
    endif()
    set_property(GLOBAL APPEND PROPERTY QZ_LIBRARIES ${name})
    qz_shipped_code(${name})
    # Only the crypto code, compiled on its own, promises that its inner calls can be interposed.
    target_compile_options(${name} PRIVATE -fno-semantic-interposition)
    target_link_libraries(${name} PUBLIC ${arg_LINK})
    if(arg_WITH_CRYPTO)
        target_link_libraries(${name} PRIVATE zelkit)
        set_property(GLOBAL APPEND PROPERTY QZ_CRYPTO_CARRIERS ${name})
        list(APPEND arg_EXPORTS ${PROJECT_SOURCE_DIR}/security/Zelkit/exports.txt)
    endif()
    qz_export(${name} ${arg_EXPORTS})
    if(arg_NODELETE)
        target_link_options(${name} PRIVATE LINKER:-z,nodelete)
    endif()
    if(NOT QZ_SANITIZER)
        target_link_options(${name} PRIVATE LINKER:-z,defs)
    endif()
endfunction()

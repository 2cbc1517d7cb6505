# The tree-sitter runtime and the Bash grammar, compiled from the pinned npm
# sources that scripts/fetch_deps.sh fetches and verifies into a cache outside
# the source tree. The engine is built with the runtime as patched by
# patches/ (see the README); the runtime as released is built too, for the
# tests that compare the two and for the benchmarks' parse floor.

set(QUORVANE_DEPS_CACHE "" CACHE PATH
    "Cache directory for fetched third-party sources (default: ~/.cache/quorvane)")

set(_fetch_args)
if(QUORVANE_DEPS_CACHE)
    list(APPEND _fetch_args "${QUORVANE_DEPS_CACHE}")
endif()
execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch_deps.sh" ${_fetch_args}
    OUTPUT_VARIABLE _fetched
    RESULT_VARIABLE _fetch_rc
    OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _fetch_rc EQUAL 0)
    message(FATAL_ERROR "fetching the pinned third-party sources failed (scripts/fetch_deps.sh)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/third_party.lock" "${PROJECT_SOURCE_DIR}/scripts/fetch_deps.sh")

string(REPLACE "\n" ";" _fetched_lines "${_fetched}")
foreach(_line IN LISTS _fetched_lines)
    separate_arguments(_pair UNIX_COMMAND "${_line}")
    list(GET _pair 0 _pkg)
    list(GET _pair 1 _dir)
    if(_pkg STREQUAL "tree-sitter")
        set(TS_UPSTREAM_RUNTIME_DIR "${_dir}/vendor/tree-sitter/lib")
    elseif(_pkg STREQUAL "patched:tree-sitter")
        set(TS_RUNTIME_DIR "${_dir}/vendor/tree-sitter/lib")
    elseif(_pkg STREQUAL "tree-sitter-bash")
        set(TS_BASH_DIR "${_dir}/src")
    endif()
endforeach()
# Never an unpatched engine: without the patched copy the configure stops.
if(NOT EXISTS "${TS_RUNTIME_DIR}/src/lib.c" OR NOT EXISTS "${TS_UPSTREAM_RUNTIME_DIR}/src/lib.c"
   OR NOT EXISTS "${TS_BASH_DIR}/parser.c")
    message(FATAL_ERROR "tree-sitter sources missing after fetch: patched '${TS_RUNTIME_DIR}', "
                        "released '${TS_UPSTREAM_RUNTIME_DIR}', grammar '${TS_BASH_DIR}'")
endif()
file(GLOB _patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/patches/*.patch")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_patches})

# Third-party C code: C11, no warnings of ours, every symbol hidden except the
# grammar's own entry point (declared with default visibility in parser.c).
add_library(quorvane_tree_sitter OBJECT
    "${TS_RUNTIME_DIR}/src/lib.c"
    "${TS_BASH_DIR}/parser.c"
    "${TS_BASH_DIR}/scanner.c")
set_target_properties(quorvane_tree_sitter PROPERTIES
    C_STANDARD 11
    C_STANDARD_REQUIRED ON
    C_EXTENSIONS OFF
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden)
target_compile_definitions(quorvane_tree_sitter PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
target_compile_options(quorvane_tree_sitter PRIVATE -w)
target_include_directories(quorvane_tree_sitter
    PRIVATE "${TS_RUNTIME_DIR}/src" "${TS_BASH_DIR}"
    PUBLIC "${TS_RUNTIME_DIR}/include")

# The runtime as released, with the same grammar: only for code that compares
# with it or measures against it. Its objects go into shared libraries that
# export nothing of tree-sitter, so they never meet the engine's copy.
add_library(quorvane_tree_sitter_upstream OBJECT EXCLUDE_FROM_ALL
    "${TS_UPSTREAM_RUNTIME_DIR}/src/lib.c"
    "${TS_BASH_DIR}/parser.c"
    "${TS_BASH_DIR}/scanner.c")
set_target_properties(quorvane_tree_sitter_upstream PROPERTIES
    C_STANDARD 11
    C_STANDARD_REQUIRED ON
    C_EXTENSIONS OFF
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden)
target_compile_definitions(quorvane_tree_sitter_upstream PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
target_compile_options(quorvane_tree_sitter_upstream PRIVATE -w)
target_include_directories(quorvane_tree_sitter_upstream
    PRIVATE "${TS_UPSTREAM_RUNTIME_DIR}/src" "${TS_BASH_DIR}"
    PUBLIC "${TS_UPSTREAM_RUNTIME_DIR}/include")

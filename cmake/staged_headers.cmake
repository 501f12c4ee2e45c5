# Header-only libraries from Debian (CLI11 for command lines, nlohmann/json
# for JSON output, Eigen for numerics), usable by both targets. The cross compiler must never search
# /usr/include, so each library's headers are copied into the build tree at
# configure time and an INTERFACE target points at the copy.
#
#   hx_staged_headers(<target> <source folder> <folder name in the copy>)
#
# makes <target> whose include folder holds <folder name in the copy>, a copy
# of <source folder>. A missing source folder stops the configuration with the
# package to install.
function(hx_staged_headers target source_dir copy_name package)
  if(TARGET ${target})
    return()
  endif()
  if(NOT IS_DIRECTORY "${source_dir}")
    message(FATAL_ERROR "${source_dir} not found: install Debian's ${package} "
      "(scripts/install-deps.sh lists it)")
  endif()
  set(staged_root ${CMAKE_BINARY_DIR}/staged-headers/${target})
  file(GLOB_RECURSE headers RELATIVE "${source_dir}" "${source_dir}/*")
  foreach(header IN LISTS headers)
    configure_file("${source_dir}/${header}" "${staged_root}/${copy_name}/${header}" COPYONLY)
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${staged_root})
endfunction()

# CLI11: #include <CLI/CLI.hpp>
hx_staged_headers(hx_cli11 /usr/include/CLI CLI libcli11-dev)
# nlohmann/json: #include <nlohmann/json.hpp>
hx_staged_headers(hx_json /usr/include/nlohmann nlohmann nlohmann-json3-dev)
# Eigen: #include <Eigen/Dense>
hx_staged_headers(hx_eigen /usr/include/eigen3/Eigen Eigen libeigen3-dev)

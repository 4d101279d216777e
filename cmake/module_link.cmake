# What the page's module (web/) and the npm package's (bindings/npm/) have in
# common: the C API linked by emscripten into wrap8x.js, whose
# createWrap8x() makes an instance, with the JavaScript face of
# web/module_api.js. Each adds how it is loaded (one classic script, or an ES
# module with its WebAssembly beside it).

# Emscripten's JavaScript optimizer, run by an optimized link, finds its
# parser (Debian's node-acorn) only through NODE_PATH.
if(DEFINED ENV{NODE_PATH})
  set(wrap8x_node_path_default "$ENV{NODE_PATH}")
else()
  set(wrap8x_node_path_default /usr/share/nodejs)
endif()
set(WRAP8X_EMSCRIPTEN_NODE_PATH "${wrap8x_node_path_default}" CACHE STRING
    "NODE_PATH for emscripten's link step")

# wrap8x_link_module(TARGET DIRECTORY): TARGET is linked into DIRECTORY as
# wrap8x.js, with module_api.js.
function(wrap8x_link_module target directory)
  set(module_api ${PROJECT_SOURCE_DIR}/web/module_api.js)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME wrap8x
    SUFFIX .js
    LINKER_LANGUAGE CXX
    RUNTIME_OUTPUT_DIRECTORY ${directory}
    CXX_LINKER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;NODE_PATH=${WRAP8X_EMSCRIPTEN_NODE_PATH}"
    LINK_DEPENDS ${module_api})
  target_link_options(${target} PRIVATE
    --no-entry
    -sMODULARIZE=1 -sEXPORT_NAME=createWrap8x
    -sFILESYSTEM=0
    -sEXPORTED_FUNCTIONS=_malloc,_free
    # Two 64 KiB buffers and the copies of input and output take a fraction
    # of the first MiB. Long texts make the memory grow, about six times
    # their length: the longest arguments that a command line passes (six of
    # 128 KiB on Linux, 1 MiB in all on macOS) take under 8 MiB. The maximum
    # is eight times that and keeps a page's share of a phone's memory
    # small; past it, module_api.js answers that the conversion failed.
    -sTOTAL_STACK=65536 -sINITIAL_MEMORY=1048576
    -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=64MB
    # The JavaScript face of the C API: Module.convert() and its kin.
    --post-js ${module_api})
endfunction()

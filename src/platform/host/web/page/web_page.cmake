# The web page of a program (the web build only): PROGRAM.html from shell.html.in with the
# program's help, its .js, .worker.js and .wasm beside it, the page's script and style copied
# there, and the files it reads packed as PROGRAM.data into the in-memory file system at /data.
#
#   maze_web_page(PROGRAM TITLE "title" [TAIL "command tail"] [FILES src@/data/NAME ...]
#                 [DEPENDS target ...])
set(MAZE_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(maze_web_page app)
  cmake_parse_arguments(PAGE "" "TITLE;TAIL" "FILES;DEPENDS" ${ARGN})
  set(site ${CMAKE_BINARY_DIR})
  foreach(file maze_page.js maze_page.css index.html)
    configure_file(${MAZE_PAGE_DIR}/${file} ${site}/${file} COPYONLY)
  endforeach()
  set(MAZE_PAGE_PROGRAM ${app})
  set(MAZE_PAGE_TITLE ${PAGE_TITLE})
  # The DOS current directory is an in-memory one the page makes; the data directory is the packed one.
  set(MAZE_PAGE_ARGS "--dir /dos --data /data")
  set(MAZE_PAGE_TAIL "${PAGE_TAIL}")
  file(READ ${MAZE_PAGE_DIR}/help_${app}.html MAZE_PAGE_HELP)
  set(shell ${CMAKE_CURRENT_BINARY_DIR}/${app}_shell.html)
  configure_file(${MAZE_PAGE_DIR}/shell.html.in ${shell} @ONLY)

  set_target_properties(${app} PROPERTIES SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${site})
  set(options
    --shell-file ${shell}
    # The program blocks in a worker of its own; the page keeps the main thread.
    -sPROXY_TO_PTHREAD=1
    -sEXIT_RUNTIME=1
    # Debian's emscripten 3.1.6 fails to call its HTML minifier.
    -sMINIFY_HTML=0
    -sENVIRONMENT=web,worker
    -sINITIAL_MEMORY=256MB
    -sTOTAL_STACK=8MB
    -sDEFAULT_PTHREAD_STACK_SIZE=8MB
    -sEXPORTED_FUNCTIONS=_main,_maze_web_link,_maze_place_picture,_maze_screen_point
    -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,HEAPU8,HEAP16,HEAP32)
  set(depends ${shell} ${MAZE_PAGE_DIR}/maze_page.js)
  foreach(packed ${PAGE_FILES})
    list(APPEND options --preload-file ${packed})
    string(REGEX REPLACE "@.*" "" src ${packed})
    list(APPEND depends ${src})
  endforeach()
  string(JOIN " " joined ${options})
  target_link_options(${app} PRIVATE "SHELL:${joined}")
  set_property(TARGET ${app} APPEND PROPERTY LINK_DEPENDS ${depends})
  foreach(dep ${PAGE_DEPENDS})
    add_dependencies(${app} ${dep})
  endforeach()
endfunction()

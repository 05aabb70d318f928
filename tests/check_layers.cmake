# Fails when a file includes a header of a layer it may not use: calls only go down, the
# subsystems see the machine and the runtime but no device, host or SDL header, SDL stays in
# the window front end, and the window and the page see no machine: they are the host loop's.
# The machine names no device's function or port, and the devices charge from the cost table.
# Run as cmake -DSOURCE_DIR=<repo> -P check_layers.cmake.
set(platform_above "platform/(devices|runtime|host)/")
set(platform_all "platform/(machine|devices|runtime|host)/")
set(any_subsystem "(video|svga|ems|vga|game)/")
set(not_for_subsystems "platform/(devices|host|hostfs)/|^SDL")

# folder | what its files may not include (a regular expression over the included path)
set(rules
  "src/platform/hostfs|${platform_all}|^SDL|^${any_subsystem}"
  "src/platform/machine|platform/hostfs/|${platform_above}|^SDL|^${any_subsystem}"
  "src/platform/devices|platform/(runtime|host)/|^SDL|^${any_subsystem}"
  "src/platform/runtime|platform/host/|^SDL|^${any_subsystem}"
  "src/platform/host|platform/host/sdl/|^SDL|^${any_subsystem}"
  "src/platform/host/sdl|platform/(machine|devices|runtime)/|^${any_subsystem}"
  "src/platform/host/web|platform/(machine|devices|runtime)/|platform/host/sdl/|^SDL|^${any_subsystem}"
  "src/video|${not_for_subsystems}|^(svga|ems|vga|game)/"
  "src/svga|${not_for_subsystems}|^(ems|vga|game)/"
  "src/ems|${not_for_subsystems}|^(vga|game)/"
  "src/vga|${not_for_subsystems}|^(video|svga|ems|game)/"
  "src/game|${not_for_subsystems}")

set(faults 0)
foreach(rule IN LISTS rules)
  string(FIND "${rule}" "|" bar)
  string(SUBSTRING "${rule}" 0 ${bar} folder)
  math(EXPR rest "${bar} + 1")
  string(SUBSTRING "${rule}" ${rest} -1 forbidden)
  file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  if(NOT files)
    message(SEND_ERROR "${folder} holds no sources: the layer rules name a folder that is gone")
    math(EXPR faults "${faults} + 1")
  endif()
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
      if(header MATCHES "${forbidden}")
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        message(SEND_ERROR "${shown} includes ${header}, which ${folder} may not use")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults} include(s) cross the layers")
endif()

# The machine charges its own operations (an interrupt, a far call, a port's bus, memory) and
# names no device's function or port; each device charges its work from the cost table.
file(GLOB machine_files ${SOURCE_DIR}/src/platform/machine/*.h ${SOURCE_DIR}/src/platform/machine/*.cpp)
foreach(file IN LISTS machine_files)
  file(STRINGS ${file} lines REGEX "\\.a[hl]\\(\\)|0x0?3[B-D][0-9A-Fa-f]|FunctionCost")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
    message(SEND_ERROR "${shown} names a device's function or port: ${line}")
    math(EXPR faults "${faults} + 1")
  endforeach()
endforeach()
file(GLOB device_files ${SOURCE_DIR}/src/platform/devices/*.cpp ${SOURCE_DIR}/src/platform/devices/*.h)
foreach(file IN LISTS device_files)
  file(STRINGS ${file} lines REGEX "Charge\\(")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "costs")
      file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
      message(SEND_ERROR "${shown} charges a figure that is not the cost table's: ${line}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults} charge(s) outside their place")
endif()
message(STATUS "Every include goes down the layers, and every charge is where its work is")

# The rooms of the program and what each may include. A room's sources name headers by their
# place in the tree ("pc/ports.h"), but a room's only include directory is a view of its own
# in the build tree, holding links to exactly the rooms and headers it may use: a header of
# another room that it names is not there, and the build fails.
#
#   zqn_room_view(NAME ENTRY...)   an entry is a room ("pc") or one header ("pc/ports.h")
#   zqn_room_sees(TARGET NAME)     the target compiles against view NAME
function(zqn_room_view name)
  set(view ${CMAKE_BINARY_DIR}/views/${name})
  file(REMOVE_RECURSE ${view})
  foreach(entry ${ARGN})
    get_filename_component(parent ${view}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${entry} ${view}/${entry} SYMBOLIC)
  endforeach()
endfunction()

function(zqn_room_sees target name)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/views/${name})
endfunction()

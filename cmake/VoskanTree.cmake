# The installed tree that VOSKAN runs the whole chain from, laid out by the
# build as build/voskan/: the programs and boundary-scan models in EXE/, the
# message file, the device data and the master settings file in DAT/, the
# example designs in EXAMPLES/ and the shell profile voskan.sh.
set(VOSK_TREE_DIR ${CMAKE_BINARY_DIR}/voskan)
add_custom_target(vosk_voskan_tree ALL
  COMMAND ${CMAKE_COMMAND} -DRUN_DIR=${VOSK_RUN_DIR} -DTREE_DIR=${VOSK_TREE_DIR}
          -DMASTER=${PROJECT_SOURCE_DIR}/data/master/setup.vkn
          -DCHOICES=${PROJECT_SOURCE_DIR}/data/txt.inf -DEXAMPLES=${PROJECT_SOURCE_DIR}/examples
          -P ${PROJECT_SOURCE_DIR}/cmake/lay_out_tree.cmake
  COMMENT "Laying out build/voskan")
# The installer's target is vosk_installer ("install" is CMake's own target);
# it lays its program out as install.
foreach(program VOSKFITR VOSKSP VOSKAN VOSKMENU vosk_installer)
  if(TARGET ${program})
    add_dependencies(vosk_voskan_tree ${program})
  endif()
endforeach()
foreach(data vosk_device_data vosk_message_file)
  if(TARGET ${data})
    add_dependencies(vosk_voskan_tree ${data})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/data/master/setup.vkn ${PROJECT_SOURCE_DIR}/data/txt.inf DESTINATION DAT)
if(TARGET VOSKMENU)
  install(PROGRAMS ${VOSK_RUN_DIR}/VOSKMENU DESTINATION EXE)
endif()

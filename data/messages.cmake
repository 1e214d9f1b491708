# The message file of the fitter, compiled from the catalogue source into the
# runnable tree beside VOSKFITR.
set(VOSK_MESSAGE_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/messages.txt)
set(VOSK_MESSAGE_FILE ${VOSK_RUN_DIR}/VOSKFITR.MSG)
add_custom_command(
  OUTPUT ${VOSK_MESSAGE_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VOSK_RUN_DIR}
  COMMAND msgc ${VOSK_MESSAGE_SOURCE} ${VOSK_MESSAGE_FILE}
  DEPENDS msgc ${VOSK_MESSAGE_SOURCE}
  COMMENT "Compiling the message catalogue into VOSKFITR.MSG"
  VERBATIM)
add_custom_target(vosk_message_file ALL DEPENDS ${VOSK_MESSAGE_FILE})

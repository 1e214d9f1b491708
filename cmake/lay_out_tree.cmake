# Copies the runnable tree's programs and data into EXE/ and DAT/ of TREE_DIR,
# the example designs into EXAMPLES/, and writes voskan.sh, the profile a
# shell sources to find the tree (VOSKAN, and EXE/ on PATH), as the installer
# writes it.
file(MAKE_DIRECTORY ${TREE_DIR}/EXE ${TREE_DIR}/DAT ${TREE_DIR}/EXAMPLES)
foreach(program VOSKFITR VOSKSP VOSKAN VOSKMENU install)
  if(EXISTS ${RUN_DIR}/${program})
    file(COPY ${RUN_DIR}/${program} DESTINATION ${TREE_DIR}/EXE)
  endif()
endforeach()
file(GLOB models ${RUN_DIR}/*.BSM)
file(GLOB data ${RUN_DIR}/*.MSG ${RUN_DIR}/*.DAT ${RUN_DIR}/*.dev)
if(models)
  file(COPY ${models} DESTINATION ${TREE_DIR}/EXE)
endif()
if(data)
  file(COPY ${data} DESTINATION ${TREE_DIR}/DAT)
endif()
file(COPY ${MASTER} ${CHOICES} DESTINATION ${TREE_DIR}/DAT)
file(GLOB examples ${EXAMPLES}/*.pla ${EXAMPLES}/*.pds)
if(examples)
  file(COPY ${examples} DESTINATION ${TREE_DIR}/EXAMPLES)
endif()
# Single-quoted shell words: no character of the paths is shell syntax.
string(REPLACE "'" "'\\''" root "${TREE_DIR}/")
string(REPLACE "'" "'\\''" exe "${TREE_DIR}/EXE")
file(WRITE ${TREE_DIR}/voskan.sh
  "# The VOSKAN tool set in a shell: source this file with the command \".\".\n"
  "export VOSKAN='${root}'\n"
  "case \":$PATH:\" in *:'${exe}':*) ;; *) export PATH=\"$PATH\":'${exe}' ;; esac\n")

# Installs the pinned reference scheduler into DEST with npm ci.
file(COPY ${SOURCE}/package.json ${SOURCE}/package-lock.json DESTINATION ${DEST})
find_program(NPM npm)
find_program(NODE node)
if(NOT NPM OR NOT NODE)
  message(FATAL_ERROR "node and npm are needed to install the reference scheduler (ts-fsrs)")
endif()
execute_process(COMMAND ${NPM} ci --no-audit --no-fund --ignore-scripts
                WORKING_DIRECTORY ${DEST} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "npm ci could not install the reference scheduler (ts-fsrs) into ${DEST}: "
                      "is the npm registry reachable?")
endif()

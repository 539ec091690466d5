# Runs `npm ci` in WEB_DIR unless node_modules already matches package-lock.json (stamp shared with
# scripts/deps.sh, so each lock file is installed once whichever runs first).
file(SHA256 ${WEB_DIR}/package-lock.json want)
set(stamp ${WEB_DIR}/node_modules/.tarnvik-lock.sha256)
set(have "")
if(EXISTS ${stamp})
  file(READ ${stamp} have)
  string(STRIP "${have}" have)
endif()
if(NOT have STREQUAL want)
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${WEB_DIR}")
  endif()
  file(WRITE ${stamp} "${want}\n")
endif()

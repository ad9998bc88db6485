# Builds the pages into OUT_DIR: cmake -DPAGES_DIR=... -DOUT_DIR=... -DNPM=... -P build-pages.cmake
# Installs the npm packages first when a fresh checkout has none yet.
if(NOT EXISTS "${PAGES_DIR}/node_modules/.bin/vite")
  message(STATUS "Installing the npm packages of the pages")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
                  WORKING_DIRECTORY "${PAGES_DIR}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${PAGES_DIR}")
  endif()
endif()
execute_process(COMMAND "${NPM}" run --silent build -- --logLevel warn --outDir "${OUT_DIR}" --emptyOutDir
                WORKING_DIRECTORY "${PAGES_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the pages build failed (npm run build in ${PAGES_DIR})")
endif()

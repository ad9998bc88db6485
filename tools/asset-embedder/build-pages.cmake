# Builds the pages into OUT_DIR:
#   cmake -DPAGES_DIR=... -DOUT_DIR=... -DNPM=... [-DROOT_URL=origin] -P build-pages.cmake
# Installs the npm packages first when a fresh checkout has none yet.
if(NOT EXISTS "${PAGES_DIR}/node_modules/.bin/vite")
  message(STATUS "Installing the npm packages of the pages")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
                  WORKING_DIRECTORY "${PAGES_DIR}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${PAGES_DIR}")
  endif()
endif()
# The account service's origin (VORMIX_ACCOUNT_ORIGIN) reaches the pages as VITE_ROOT_URL.
if(DEFINED ROOT_URL)
  set(ENV{VITE_ROOT_URL} "${ROOT_URL}")
endif()
execute_process(COMMAND "${NPM}" run --silent build -- --logLevel warn --outDir "${OUT_DIR}" --emptyOutDir
                WORKING_DIRECTORY "${PAGES_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the pages build failed (npm run build in ${PAGES_DIR})")
endif()

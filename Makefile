# The two commands of this project: `make run` and `make test`.
# Each installs what is missing first, so a fresh machine needs nothing else.
#
# Two build folders, so that one command never undoes the other's build:
#   build/       the normal build `make run` starts (only the programs it runs)
#   build-test/  the test build (WebDriver allowed, console to stdout) with
#                every test and benchmark program; `make test` and `make bench`
#                share it, so a benchmark after the tests builds nothing.

BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
# What `make run` starts: the launcher (which builds the host beside it), the
# mdfind stand-in it lists applications with, and the account-service stand-in.
RUN_TARGETS = vormix vormix_host_program mdfind account-service
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DVORMIX_WERROR=ON
endif

.PHONY: run test deps build build-test clean bench

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DVORMIX_TEST_BUILD=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)

build-test: deps
	cmake -S . -B $(TEST_BUILD_DIR) $(CMAKE_FLAGS) -DVORMIX_TEST_BUILD=ON
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)

run: build
	scripts/run-dev $(BUILD_DIR)

test: build-test
	scripts/run-tests $(TEST_BUILD_DIR)

# The start-up and second-launch figures are the normal build's; the
# benchmark programs and the benchmarks that drive the program through
# WebDriver use the test build.
bench: build build-test
	scripts/run-bench $(BUILD_DIR) $(TEST_BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR)

# The two commands of this project: `make run` and `make test`.
# Each installs what is missing first, so a fresh machine needs nothing else.

BUILD_DIR ?= build
# The benchmarks that drive the program through WebDriver need a test build.
BENCH_TEST_DIR ?= $(BUILD_DIR)-bench-test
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
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	scripts/run-dev $(BUILD_DIR)

test: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DVORMIX_TEST_BUILD=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	scripts/run-tests $(BUILD_DIR)

bench: build
	cmake -S . -B $(BENCH_TEST_DIR) $(CMAKE_FLAGS) -DVORMIX_TEST_BUILD=ON
	cmake --build $(BENCH_TEST_DIR) -j $(JOBS) --target vormix mdfind account-service tiler_x11_client
	scripts/run-bench $(BUILD_DIR) $(BENCH_TEST_DIR)

clean:
	rm -rf $(BUILD_DIR)

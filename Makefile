# make run   - install dependencies, build, start the shell
# make test  - install dependencies, build, run every test (plus the sanitizer build's unit tests)
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4

.PHONY: all deps configure build run test test-main test-asan bench fuzz clean

all: build

deps:
	./tools/install-deps

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/kelto-lumo $(ARGS)

test: test-main test-asan

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DKELTO_SANITIZE=ON -DKELTO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

bench: build
	./bench/run $(BUILD)

# The fuzz build uses g++ (clang 14 cannot compile the standard library's <expected>) with
# clang's libFuzzer runtime.
fuzz: deps
	CC=gcc CXX=g++ cmake -S . -B $(FUZZ_BUILD) -DKELTO_FUZZ=ON -DKELTO_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	./tests/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

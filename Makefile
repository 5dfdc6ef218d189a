# make run          - install dependencies, build, start the shell
# make test         - install dependencies, build, run every test (plus the unit tests of the
#                     AddressSanitizer and the ThreadSanitizer builds)
# make check-layers - fail when an include or a link crosses the layer rule (HACKING.md)
# make bench        - also the benchmark library and the peer browsers; run the benchmarks
# make fuzz         - also libFuzzer's runtime; fuzz every target for FUZZ_SECONDS
# make format       - format every C++ source in place (.clang-format)
# make format-check - fail when a source is not formatted
# make lint         - clang-tidy over the build's compile database (.clang-tidy)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4

# Sources the formatter owns: all of ours but the drawn icon's pixel table.
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.hpp' ':!:context/src/icon_pixels.cpp')

.PHONY: all deps configure build run test test-main test-asan test-tsan check-layers bench fuzz format format-check lint clean

all: build

# Targets that need more packages say so here; the flags reach deps through the prerequisites.
bench: DEPS_FLAGS += --bench
fuzz: DEPS_FLAGS += --fuzz
format format-check lint: DEPS_FLAGS += --lint

deps:
	./tools/install-deps $(DEPS_FLAGS)

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/kelto-lumo $(ARGS)

test: test-main test-asan test-tsan

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DKELTO_SANITIZE=ON -DKELTO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# Reports inside GLib, GIO and libsecret, which are not instrumented, are suppressed (tests/tsan.supp).
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DKELTO_TSAN=ON -DKELTO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp" ctest --output-on-failure -j $(JOBS) -L unit

check-layers:
	./tools/check-layers

bench: build
	./bench/run $(BUILD)

# The fuzz build uses g++ (clang 14 cannot compile the standard library's <expected>) with
# clang's libFuzzer runtime.
fuzz: deps
	CC=gcc CXX=g++ cmake -S . -B $(FUZZ_BUILD) -DKELTO_FUZZ=ON -DKELTO_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	./tests/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

format: deps
	clang-format -i $(FORMAT_FILES)

format-check: deps
	clang-format --dry-run --Werror $(FORMAT_FILES)

lint: build
	./tools/lint $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

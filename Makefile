# NUVRA — the two commands of a fresh machine:
#   make run    install what is missing, build, start the dev server
#   make test   install what is missing, build, run every test
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build
UI_SOURCES := $(shell find ui/src ui/public ui/index.html ui/package.json ui/package-lock.json \
                ui/vite.config.ts ui/tsconfig.json ui/svelte.config.js -type f 2>/dev/null)

.PHONY: all setup setup-test ui build run test test-core test-ui test-e2e test-asan test-tsan bench package clean \
        format format-check lint

all: build

setup:
	@bash scripts/setup.sh

setup-test:
	@bash scripts/setup.sh --tests

# The UI is built before the core, which embeds ui/dist.
ui/dist/index.html: $(UI_SOURCES)
	@if [ -f ui/package.json ]; then cd ui && npm run build; fi

ui: ui/dist/index.html

# CI builds (g++, and clang with its lock analysis in the sanitizer builds) treat every
# warning as an error (.ci/run sets NUVRA_WERROR=ON).
NUVRA_WERROR ?= OFF

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DNUVRA_WERROR=$(NUVRA_WERROR)

build: setup ui $(BUILD)/build.ninja
	ninja -C $(BUILD) -j$(JOBS)

# Builds only what it runs: the UI and the nuvra target (tests and benchmarks are left to
# make build and make test).
run: setup ui $(BUILD)/build.ninja
	ninja -C $(BUILD) -j$(JOBS) nuvra
	./$(BUILD)/nuvra -dev-server

test: setup-test format-check ui $(BUILD)/build.ninja
	ninja -C $(BUILD) -j$(JOBS)
	$(MAKE) --no-print-directory test-core test-ui test-e2e test-asan test-tsan

test-core:
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-ui:
	@if [ -f ui/package.json ]; then cd ui && npm run check && npm test; fi

test-e2e:
	@if [ -f ui/package.json ]; then cd ui && NUVRA_BIN=$(CURDIR)/$(BUILD)/nuvra npm run e2e; fi

# The same C++ tests once more under AddressSanitizer + UndefinedBehaviorSanitizer, built
# with clang, which also builds the libFuzzer targets and runs each for a bounded count.
build-asan/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DNUVRA_SANITIZE=address,undefined -DNUVRA_FUZZ=ON -DNUVRA_BENCH=OFF -DNUVRA_WERROR=$(NUVRA_WERROR)

test-asan: build-asan/build.ninja
	ninja -C build-asan -j$(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

# The concurrent code under ThreadSanitizer: the engines and the service.
build-tsan/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DNUVRA_SANITIZE=thread -DNUVRA_BENCH=OFF -DNUVRA_WERROR=$(NUVRA_WERROR)

test-tsan: build-tsan/build.ninja
	ninja -C build-tsan -j$(JOBS) base_tests scan_tests discover_tests clean_tests server_tests
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 \
	  ctest --output-on-failure -R '^(base|scan|discover|clean|server)_tests$$'

# One format for all C++: `make format` rewrites, the check runs first in `make test`.
CXX_FILES = git ls-files -z -- '*.cc' '*.h' '*.mm'

format:
	$(CXX_FILES) | xargs -0 clang-format -i

format-check: setup-test
	@$(CXX_FILES) | xargs -0 clang-format --dry-run --Werror

# clang-tidy over every source the build compiles (.clang-tidy holds the checks). Kept out of
# `make test`: it takes minutes on two cores.
lint: setup-test ui $(BUILD)/build.ninja
	ninja -C $(BUILD) -j$(JOBS)
	run-clang-tidy -p $(BUILD) -j$(JOBS) -quiet '$(CURDIR)/(src|tests|bench)/'

bench: build
	bash bench/status.sh
	bash bench/compare.sh
	bash bench/page_load.sh
	bash bench/memory.sh

# A release build without the test hooks, packed as a .deb by CPack.
package: setup ui
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUVRA_TESTS=OFF -DNUVRA_BENCH=OFF
	ninja -C build-release -j$(JOBS)
	cd build-release && cpack

clean:
	rm -rf build-release $(BUILD) build-asan build-tsan ui/dist

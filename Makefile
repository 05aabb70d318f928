# The two commands of the README, the Debian package, the benchmarks and the web pages.
# Everything else is CMake.
BUILD ?= build
# The package is built in a Release tree of its own, so the tests' build stays as it is.
PKG_BUILD ?= build-release
ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# make fuzz-run SECONDS=N [RUNS=M]: the libFuzzer harnesses, built with clang in their own tree.
FUZZ_BUILD ?= build-fuzz
SECONDS ?= 60
RUNS ?=
# make bench / bench-run: the benchmarks, Release with link-time optimisation, in their own tree.
BENCH_BUILD ?= build-bench
# make web: the programs as web pages (emscripten), in a tree of their own; make web-serve shows
# them on this computer, make web-test plays them in headless Chromium against the native build.
WEB_BUILD ?= build-web
WEB_PORT ?= 8000
# emcc's JavaScript optimiser finds its modules (acorn) only through NODE_PATH on Debian.
WEB_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: run test programs build deps test-deps bench-deps package-deps clean package fuzz-run \
  bench bench-run web web-serve web-test web-deps

run: programs
	$(BUILD)/bin/mazegame $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# What playing needs and no more: the three programs and the levels. A tree configured here for
# the first time leaves the tests and benchmarks out (their packages are not installed); one that
# `make test` configured keeps them, and only these targets are built.
programs: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DMAZE_TESTS=OFF -DMAZE_BENCH=OFF)
	cmake --build $(BUILD) -j $(JOBS) --target mazegame ripplex picview

build: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAZE_TESTS=ON -DMAZE_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

# Debian keeps its games in /usr/games.
package: package-deps
	cmake -S . -B $(PKG_BUILD) -DCMAKE_BUILD_TYPE=Release -DMAZE_TESTS=OFF -DMAZE_BENCH=OFF \
	  -DCMAKE_INSTALL_BINDIR=games
	cmake --build $(PKG_BUILD) -j $(JOBS)
	cd $(PKG_BUILD) && cpack -G DEB

bench: bench-deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DMAZE_TESTS=OFF -DMAZE_BENCH=ON \
	  -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)

bench-run: bench
	bench/run.sh $(BENCH_BUILD)

fuzz-run: deps
	FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_JOBS=$(JOBS) fuzz/run.sh $(SECONDS) $(RUNS)

deps:
	scripts/install-deps.sh

test-deps:
	scripts/install-deps.sh --test

bench-deps:
	scripts/install-deps.sh --bench

package-deps:
	scripts/install-deps.sh --package

web-deps:
	scripts/install-deps.sh --web

web: web-deps
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

web-serve: web
	scripts/serve-web.py $(WEB_BUILD) --port $(WEB_PORT)

# The native programs make the pictures the pages must show.
web-test: web programs
	MAZE_BIN_DIR=$(abspath $(BUILD))/bin MAZE_WEB_DIR=$(abspath $(WEB_BUILD)) \
	  /usr/bin/python3 -m unittest discover -v -s tests/web -p '*_test.py'

clean:
	rm -rf $(BUILD) $(PKG_BUILD) $(BENCH_BUILD) $(WEB_BUILD)

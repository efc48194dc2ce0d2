# The two commands of the README: `make demo` and `make test`.
.PHONY: demo test build deps configure core-test sanitize-test bench clean

deps:
	scripts/install-deps.sh test

# A warning from CMake, a missing package or the compiler fails the configure or the build.
configure: deps
	scripts/cmake-checked.sh configure default

build: configure
	scripts/cmake-checked.sh build default

demo: build
	scripts/demo.sh build/bin

# Everything; the core once more without Qt, to show it needs none; everything again under the
# address and undefined-behaviour sanitizers; and a short run of every fuzz target.
test: build
	ctest --preset default
	$(MAKE) --no-print-directory core-test
	$(MAKE) --no-print-directory sanitize-test
	scripts/fuzz.sh 45

# The benchmark: each conversation against its floor, start-up and idle memory against hello-worlds.
bench: build
	cmake --build --preset default --target bench_programs
	umockdev-wrapper build/bin/tarnwell_bench

sanitize-test:
	scripts/cmake-checked.sh configure sanitize
	scripts/cmake-checked.sh build sanitize
	ctest --preset sanitize

core-test:
	scripts/cmake-checked.sh configure core
	scripts/cmake-checked.sh build core
	ctest --preset core

clean:
	rm -rf build build-core build-sanitize build-fuzz

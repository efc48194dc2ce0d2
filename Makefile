# The two commands of the README: `make demo` and `make test`.
.PHONY: demo demo-deps test build deps configure core-test sanitize-test bench windows windows-deps windows-test clean

deps:
	scripts/install-deps.sh test

# A warning from CMake, a missing package or the compiler fails the configure or the build.
configure: deps
	scripts/cmake-checked.sh configure default

build: configure
	scripts/cmake-checked.sh build default

# The demo builds only the programs it runs, in build/ as `make test` does (which builds the rest),
# and installs only the packages they need.
demo_programs = tarnwell tarnwell-cli qtx-printer-sim

demo-deps:
	scripts/install-deps.sh demo

demo: demo-deps
	scripts/cmake-checked.sh configure default -DTARNWELL_BUILD_TESTS=OFF
	scripts/cmake-checked.sh build default --target $(demo_programs)
	scripts/demo.sh build/bin

# Everything (the benchmark built, not run); the core once more without Qt, to show it needs none;
# everything again under the address and undefined-behaviour sanitizers; a short run of every fuzz
# target; and the Windows build's tests under Wine.
test: build
	ctest --preset default
	cmake --build --preset default --target bench_programs  # built, not run: so that it keeps up with the code
	$(MAKE) --no-print-directory core-test
	$(MAKE) --no-print-directory sanitize-test
	scripts/fuzz.sh 45
	$(MAKE) --no-print-directory windows-test

windows-deps:
	scripts/install-deps.sh windows

# tarnwell.exe, tarnwell-cli.exe, qtx-printer-sim.exe, the tests as .exe files, the release .zip and
# the setup program, cross-built with MinGW-w64.
windows: windows-deps
	cmake --preset windows
	cmake --build --preset windows

# The Windows tests run under Wine against the Linux build's simulated printer and the Windows one.
windows-test: windows configure
	cmake --build --preset default --target qtx-printer-sim tarnwell-cli
	ctest --preset windows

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
	rm -rf build build-core build-sanitize build-fuzz build-windows

# The two commands of the README: `make demo` and `make test`.
.PHONY: demo test build deps configure core-test clean

deps:
	scripts/install-deps.sh test

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default

demo: build
	scripts/demo.sh build/bin

# Everything, then the core once more without Qt to show it needs none.
test: build
	ctest --preset default
	$(MAKE) --no-print-directory core-test

core-test:
	cmake --preset core
	cmake --build --preset core
	ctest --preset core

clean:
	rm -rf build build-core

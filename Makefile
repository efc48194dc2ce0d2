# The two commands of the README: `make demo` and `make test`.
.PHONY: demo test build deps configure clean

deps:
	scripts/install-deps.sh test

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default

demo: build
	scripts/demo.sh build/bin

test: build
	ctest --preset default

clean:
	rm -rf build

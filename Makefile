# The README's two commands: `make run` and `make test`. Both set up a fresh Debian 12 machine.
.PHONY: run test deps build bench asan clean

deps:
	bash scripts/install-deps

build: deps
	cmake --preset dev
	cmake --build --preset dev

test: build
	ctest --preset dev

asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

run: build
	@echo "Quorvane: engine and tests are built (build/dev); no program to start yet."

bench: deps
	cmake --preset release
	cmake --build --preset release
	bash bench/run-all

clean:
	rm -rf build

# The README's two commands: `make run` and `make test`. Both set up a fresh Debian 12 machine.
.PHONY: run test deps build bench bench-build asan tsan clean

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

# ThreadSanitizer over the tests that start threads (CTest label "tsan", set in CMakeLists.txt).
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

# The application program; arguments go through ARGS, e.g. make run ARGS="--scan-root ~/Downloads".
run: build
	./build/dev/quorvane $(ARGS)

bench-build: deps
	cmake --preset release
	cmake --build --preset release

bench: bench-build
	bash bench/run-all

clean:
	rm -rf build

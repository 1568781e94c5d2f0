# The README's two commands: `make run` and `make test`. Both set up a fresh Debian 12 machine.
.PHONY: run test deps build bench bench-build bench-check asan asan-build tsan tsan-build clean install-user

deps:
	bash scripts/install-deps

build: deps
	cmake --preset dev
	cmake --build --preset dev

test: build
	ctest --preset dev

# AddressSanitizer + UndefinedBehaviorSanitizer over every test but the widget tests (those run in
# `make test`; the asan build holds no widget-test program).
asan-build: deps
	cmake --preset asan
	cmake --build --preset asan

asan: asan-build
	ctest --preset asan

# ThreadSanitizer over the tests that start threads (CTest label "tsan", set in CMakeLists.txt); the
# tsan build holds only the test programs with such tests.
tsan-build: deps
	cmake --preset tsan
	cmake --build --preset tsan

tsan: tsan-build
	ctest --preset tsan

# The application program; arguments go through ARGS, e.g. make run ARGS="--scan-root ~/Downloads".
# Builds only the programs (target "programs"), not the tests.
run: deps
	cmake --preset dev
	cmake --build --preset dev --target programs
	./build/dev/quorvane $(ARGS)

# The programs installed for this user in the versioned layout under ~/.local (README).
install-user: deps
	cmake --preset dev
	cmake --build --preset dev --target programs
	bash scripts/install-user build/dev

# The programs and the benchmarks, optimised, in one build.
bench-build: deps
	cmake --preset release
	cmake --build --preset release

bench: bench-build
	bash bench/run-all

# CI's check that the benchmarks build: compiled in the dev tree against its libraries, instead of a
# whole optimised tree; the dev tree is configured without them again afterwards.
bench-check: build
	cmake --preset dev -DQV_BUILD_BENCHMARKS=ON
	cmake --build --preset dev
	cmake --preset dev -DQV_BUILD_BENCHMARKS=OFF

clean:
	rm -rf build

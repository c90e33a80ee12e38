# The two commands of the README:
#   make run   builds the program (installing what is missing) and starts it
#   make test  builds everything and runs every test
.PHONY: run test deps build build-san test-core test-ui test-e2e bench bench-window clean

JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DFEROVANTA_TESTS=OFF
	cmake --build build -j $(JOBS)

build-san: deps
	cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFEROVANTA_APP=OFF -DFEROVANTA_SANITIZE=ON
	cmake --build build-san -j $(JOBS)

run: build
	./build/ferovanta

test-core: build-san
	cd build-san && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ../scripts/with-keyring ctest -j $(JOBS) --output-on-failure --timeout 300

test-ui: deps
	cd ui && npm test --silent

test-e2e: build
	bash e2e/run

test: build build-san test-core test-ui test-e2e

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFEROVANTA_APP=OFF -DFEROVANTA_TESTS=OFF -DFEROVANTA_BENCH=ON
	cmake --build build-bench -j $(JOBS)

# The window's start-up benchmark: the program as `make build` makes it, the yardstick window and
# the screen watcher.
bench-window: deps
	cmake -S . -B build-benchapp -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DFEROVANTA_TESTS=OFF -DFEROVANTA_BENCH=ON
	cmake --build build-benchapp -j $(JOBS) --target ferovanta ferovanta-bench-minimal-window \
	  ferovanta-bench-startup-watch ferovanta-bench-book

clean:
	rm -rf build build-san build-bench build-benchapp ui/dist

# The two commands of the README:
#   make run   builds the program (installing what is missing) and starts it
#   make test  builds everything and runs every test
.PHONY: run test deps build build-san test-core test-ui test-e2e test-run-core test-ui-e2e bench bench-window clean

JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DFEROVANTA_TESTS=OFF
	cmake --build build -j $(JOBS)

build-san: deps
	cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFEROVANTA_APP=OFF -DFEROVANTA_SANITIZE=ON -DFEROVANTA_PCH=ON -DFEROVANTA_UNITY=ON
	cmake --build build-san -j $(JOBS)

run: build
	./build/ferovanta

# What each suite runs, once its tree is built.
RUN_CORE_TESTS = cd build-san && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ../scripts/with-keyring ctest -j $(JOBS) --output-on-failure --timeout 300
RUN_UI_TESTS = cd ui && npm test --silent
RUN_E2E_TESTS = bash e2e/run

test-core: build-san
	$(RUN_CORE_TESTS)

test-ui: deps
	$(RUN_UI_TESTS)

test-e2e: build
	$(RUN_E2E_TESTS)

# Both trees first (each build keeps every core busy on its own), then the sanitizer suite side by
# side with the front end's suite and the window suite: none of the three keeps two cores busy on
# its own (the tests wait on files, sockets and the window), so each fills the others' waits. Each
# suite's output is printed whole when it ends; make fails if either side fails.
test: build build-san
	@$(MAKE) --no-print-directory -j 2 --output-sync=target test-run-core test-ui-e2e

test-run-core:
	$(RUN_CORE_TESTS)

# The front end's suite, then the window suite, without building again.
test-ui-e2e:
	$(RUN_UI_TESTS)
	$(RUN_E2E_TESTS)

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

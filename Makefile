# Two entry points for a fresh machine: `make run` plays the game, `make test` runs every test.
# Both install what they need first (tools/install-deps). With CI=true the test build uses
# AddressSanitizer and UndefinedBehaviorSanitizer and treats warnings as errors.
JOBS ?= $(shell nproc)
GAME_ARGS ?=

ifeq ($(CI),true)
TEST_DIR := build/ci
TEST_CONFIG := -DVX_SANITIZE=ON -DVX_WERROR=ON
else
TEST_DIR := build/test
TEST_CONFIG :=
endif

.PHONY: run test deps bench clean

deps:
	@bash tools/install-deps

run: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF
	cmake --build build/release --target runner game_data -j $(JOBS)
	./build/release/runner $(GAME_ARGS)

# Every test runs once: a failure is a failure. The timeout is what a hung test gets at most.
test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(TEST_CONFIG)
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300 || \
	  { status=$$?; python3 $(CURDIR)/tools/failed_output.py . 60; exit $$status; }

# Optimised benchmarks, run by hand; see bench/README.md.
bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF
	cmake --build build/bench -j $(JOBS)

clean:
	rm -rf build

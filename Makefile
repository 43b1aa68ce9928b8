# Two entry points: `make run` builds and starts Penloft, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test check-format format bench fuzz tsan sanitize clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENLOFT_WERROR=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run.sh $(BUILD)/Journal/penloft

test: check-format build
	bash scripts/test-env.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

check-format: deps
	bash scripts/check-format.sh

format:
	bash scripts/check-format.sh --fix

bench: build
	bash scripts/run-benchmarks.sh $(BUILD)

fuzz:
	bash scripts/install-deps.sh --fuzz
	bash scripts/fuzz.sh

# The threaded search's tests under ThreadSanitizer, in build-tsan/ (docs/fuzzing-and-sanitizers.md).
tsan:
	bash scripts/tsan.sh

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
# (docs/fuzzing-and-sanitizers.md).
sanitize:
	bash scripts/sanitize.sh

clean:
	rm -rf $(BUILD)

# The only ways to build cgreel: each target configures, builds and runs.
JOBS ?= $(shell nproc)
CMAKE_BUILD = cmake --build $(1) -j $(JOBS)

.PHONY: example test sanitize fuzz fuzz-long bench bench-run clean

# Builds the tool and converts the bundled example into build/example/.
example:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCGREEL_TESTS=OFF
	$(call CMAKE_BUILD,build)
	rm -rf build/example && mkdir -p build/example
	cp -R examples/. build/example/
	mkdir -p build/example/previews
	cd build/example && ../cgreel demo.txt

# Builds and runs every test.
test:
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(call CMAKE_BUILD,build-test)
	ctest --test-dir build-test --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, built
# with clang so that both compilers see every file with warnings as errors.
sanitize:
	CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCGREEL_SANITIZE=ON
	$(call CMAKE_BUILD,build-sanitize)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# Builds the libFuzzer targets with clang and runs each from its corpus for
# FUZZ_SECONDS (60 by default).
FUZZ_SECONDS ?= 60
fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCGREEL_FUZZ=ON -DCGREEL_TESTS=OFF
	$(call CMAKE_BUILD,build-fuzz)
	FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run_all.sh build-fuzz

# Google Benchmark cases of the picture pipeline and the codec, then the
# whole-run benchmark.
bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCGREEL_TESTS=OFF -DCGREEL_BENCH=ON
	$(call CMAKE_BUILD,build-bench)
	build-bench/cgreel_bench
	bench/whole_run.sh build-bench/cgreel

clean:
	rm -rf build build-test build-sanitize build-fuzz build-bench

# The only ways to build cgreel: each target configures, builds and runs. The
# builds themselves are the presets of CMakePresets.json, which IDEs and
# `cmake --preset NAME` see too.
JOBS ?= $(shell nproc)
CMAKE_BUILD = cmake --build --preset $(1) -j $(JOBS)

.PHONY: example test sanitize tsan fuzz bench windows package clean

# Builds the tool and converts the bundled example into build/example/.
example:
	cmake --preset release
	$(call CMAKE_BUILD,release)
	rm -rf build/example && mkdir -p build/example
	cp -R examples/. build/example/
	mkdir -p build/example/previews
	cd build/example && ../cgreel demo.txt

# Builds and runs every test.
test:
	cmake --preset test
	$(call CMAKE_BUILD,test)
	ctest --preset test -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, built
# with clang so that both compilers see every file with warnings as errors.
sanitize:
	cmake --preset sanitize
	$(call CMAKE_BUILD,sanitize)
	ctest --preset sanitize -j $(JOBS)

# The end-to-end tests, which run every script with -j 1 and -j 8, against
# a tool built with ThreadSanitizer (clang).
tsan:
	cmake --preset tsan
	$(call CMAKE_BUILD,tsan)
	ctest --preset tsan -j $(JOBS)

# Builds the libFuzzer targets with clang and runs them side by side, each
# from its corpus for FUZZ_SECONDS (60 by default) with FUZZ_JOBS workers
# (1 by default).
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz:
	cmake --preset fuzz
	$(call CMAKE_BUILD,fuzz)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) tests/fuzz/run_all.sh build-fuzz

# Google Benchmark cases of the picture pipeline and the codec, then the
# whole-run benchmark.
bench:
	cmake --preset bench
	$(call CMAKE_BUILD,bench)
	build-bench/cgreel_bench
	bench/whole_run.sh build-bench/cgreel

# Cross-builds a static build-windows/cgreel.exe and the test suite with
# MinGW-w64, runs every test under Wine (in a Wine prefix inside the build
# folder, made once), then converts the example with the .exe and checks
# that its files and console bytes are the Linux build's. Under load Wine
# now and then fails to start a process at all, so the preset runs a failed
# test a second time.
windows: example
	cmake --preset windows
	$(call CMAKE_BUILD,windows)
	[ -d build-windows/wine-prefix ] || \
	    WINEPREFIX=$(CURDIR)/build-windows/wine-prefix cmake/wine-run.sh wineboot -i
	ctest --preset windows -j $(JOBS)
	tests/compare_example.sh build/cgreel build-windows/cgreel.exe cmake/wine-run.sh

# Builds the Debian package and the Windows zip into build-package/: the
# release build's cgreel, its manual page and README, and the Windows
# build's cgreel.exe with the README, the licence, the manual as text and
# the example.
package:
	cmake --preset release
	$(call CMAKE_BUILD,release)
	cmake --preset windows
	$(call CMAKE_BUILD,windows)
	cpack --preset deb
	cpack --preset windows-zip

clean:
	rm -rf build build-test build-sanitize build-tsan build-fuzz build-bench build-windows build-package

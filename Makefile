# HepXtal: the commands of a fresh machine.
#   make demo   builds everything and runs the reference host under Wine
#   make test   builds the Windows and the portable targets and runs every test:
#               under Wine, with GCC's AddressSanitizer and UndefinedBehaviorSanitizer,
#               with ThreadSanitizer, with clang's sanitizers, and a short run of
#               each fuzz target
#   make        builds HepXtal.dll
JOBS ?= $(shell nproc)
# Fuzz targets run side by side, one core each.
FUZZ_PARALLEL ?= $(JOBS)

.PHONY: all dll demo xtalhost xtalfit run test test-windows test-linux test-tsan test-fuzz bench fuzz fuzz-build fuzz-coverage deps clean

all: dll

deps:
	@scripts/install-deps.sh

dll: deps
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target HepXtal
	@echo "HepXtal.dll: $(CURDIR)/build/windows/bin/HepXtal.dll"

# The reference host shows the plug-in at work; the sweep is drawn to
# build/demo/impedance.png.
demo: xtalfit
	@scripts/install-deps.sh gnuplot-nox ngspice
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target xtalhost
	scripts/demo.sh

# The fitting tool as users run it: optimised, without sanitizers
# (build/release/bin/xtalfit).
xtalfit: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target xtalfit
	@echo "xtalfit: $(CURDIR)/build/release/bin/xtalfit"

# The reference host by hand: `make run ARGS='simulate 5 --runs 100'` or, once
# built, ./xtalhost at the top of the tree.
xtalhost: deps
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target xtalhost

run: xtalhost
	./xtalhost $(ARGS)

test: test-windows test-linux test-tsan test-fuzz

test-windows: deps
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows

test-linux: deps
	cmake --preset linux
	cmake --build --preset linux -j $(JOBS)
	ctest --preset linux

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan

# Each fuzz target for FUZZ_SECONDS; make test runs each for FUZZ_TEST_SECONDS.
# Then catalg.dll under Wine against mutated catalogues for FUZZ_SECONDS (its
# test in make test makes a fixed number of loads).
FUZZ_SECONDS ?= 60
FUZZ_TEST_SECONDS ?= 30
fuzz: fuzz-build
	scripts/run-fuzzers.sh $(FUZZ_SECONDS) $(FUZZ_PARALLEL)
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target catalg_mutation
	cmake/wine-run.sh build/windows/tools/catalg_mutation.exe --seconds $(FUZZ_SECONDS)

# The clang build runs the test suite too: its sanitizers check what GCC's do
# not, such as the function type of each call through a pointer.
test-fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz
	scripts/run-fuzzers.sh $(FUZZ_TEST_SECONDS) $(FUZZ_PARALLEL)

fuzz-build: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_targets

# Line coverage of src/ by the fuzz corpora (clang's source-based coverage,
# a build of its own in build/coverage); the figure is its last line.
fuzz-coverage:
	@scripts/install-deps.sh llvm
	scripts/fuzz-coverage.sh $(JOBS)

# Benchmarks of the portable build, optimised and without sanitizers.
bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS) --target hepxtal_bench xtalfit_batch_bench xtalfit_bench xtal_progress_bench xtal_text_bench xtal_catalogue_bench
	build/bench/bin/hepxtal_bench
	build/bench/bin/xtalfit_batch_bench
	build/bench/tools/xtalfit_bench
	build/bench/tools/xtal_progress_bench
	build/bench/tools/xtal_text_bench
	build/bench/tools/xtal_catalogue_bench

# The reference host's own part of a Monte Carlo run, before and after; the
# oscillator check's analysis; then the oscillator command timed whole under
# Wine against simulate of the same entry.
.PHONY: bench-host
bench-host: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS) --target xtalhost_bench xtal_oscillator_bench
	build/bench/tools/xtalhost_bench
	build/bench/tools/xtal_oscillator_bench
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target xtalhost
	tools/xtalhost/bench/oscillator_timing.sh cmake/wine-run.sh build/windows/tools/xtalhost.exe

# The product, HepXtal.dll, timed under Wine with the reference host libraries.
BENCH_SECONDS ?= 0.5
.PHONY: bench-windows
bench-windows: deps
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target dll_timing
	cmake/wine-run.sh build/windows/bin/dll_timing.exe $(BENCH_SECONDS)

clean:
	rm -rf build

# Sentravale: top-level commands. Each target installs what is missing first.
NPROC   ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
FUZZB   ?= build-fuzz
GEN     := -G Ninja
FUZZ_SECONDS ?= 20
# The targets `make fuzz` runs (all by default) and extra libFuzzer flags; a crash input
# lands in $(FUZZB)/artifacts/, and belongs in fuzz/regressions/<target>/ once fixed.
FUZZ_TARGETS ?= $(basename $(notdir $(wildcard fuzz/fuzz_*.cpp)))
FUZZ_FLAGS ?=
# What `make fuzz` builds: everything when FUZZ_TARGETS is left as it is, else the named
# targets alone.
FUZZ_BUILD = $(if $(and $(filter-out file,$(origin FUZZ_TARGETS)),$(strip $(FUZZ_TARGETS))),$(FUZZ_TARGETS),all)

# Set-up steps print one line each; their output goes to log files here.
LOGS    := $(BUILD)/setup-logs
export SETUP_LOGS := $(LOGS)
CONFIGURE = cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

.DEFAULT_GOAL := build
.PHONY: help deps build demo test check bench fuzz clean

help:
	@echo "make           the same as make build"
	@echo "make build     installs what is missing, builds everything in $(BUILD)/"
	@echo "make demo      installs what the demo needs, builds the host program, runs its demo"
	@echo "make test      builds everything and runs every test"
	@echo "make check     the layer check, the tests under the sanitizers, the constant-time check"
	@echo "make bench     runs every benchmark; fails when one misses its goal"
	@echo "make fuzz      runs each fuzz target for FUZZ_SECONDS (default 20) with clang"
	@echo "make clean     removes the build folders"
	@echo "make deps      installs what is missing (scripts/install-deps)"
	@echo "make help      this list"

deps:
	@scripts/install-deps

build: deps
	@scripts/phase configure $(LOGS)/configure.log $(CONFIGURE) -DSENTRAVALE_TESTS=ON
	@scripts/phase build $(LOGS)/build.log cmake --build $(BUILD) -j $(NPROC)

# Only the host program, and only what it needs installed: a new build folder is set up
# without the tests (a configured one is kept as it is).
demo:
	@scripts/install-deps demo
	@[ -f $(BUILD)/CMakeCache.txt ] || scripts/phase configure $(LOGS)/configure.log $(CONFIGURE) -DSENTRAVALE_TESTS=OFF
	@scripts/phase build $(LOGS)/build.log cmake --build $(BUILD) -j $(NPROC) --target sentravale-host
	@scripts/demo $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(NPROC) --timeout 900

# The layer check, every test under the sanitizers, and the checks that cannot run under
# them (the constant-time check under valgrind) in the plain build.
check: deps
	@scripts/phase configure $(LOGS)/configure.log $(CONFIGURE) -DSENTRAVALE_TESTS=ON
	scripts/check-layers
	cmake -S . -B $(ASAN) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DSENTRAVALE_SANITIZE=ON -DSENTRAVALE_BENCH=OFF
	cmake --build $(ASAN) -j $(NPROC)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(NPROC) --timeout 900 -LE no-sanitizer
	cmake --build $(BUILD) -j $(NPROC) --target ct_programs
	ctest --test-dir $(BUILD) --output-on-failure -L no-sanitizer

# Every bench runs; the target fails when any of them fails or misses a goal.
bench: build
	@fail=0; for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; \
	  "$$b" --benchmark_min_time=0.2 || { echo "make bench: $$(basename $$b) failed or missed a goal"; fail=1; }; \
	done; exit $$fail

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZB) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSENTRAVALE_FUZZ=ON -DSENTRAVALE_SANITIZE=ON -DSENTRAVALE_BENCH=OFF
	cmake --build $(FUZZB) -j $(NPROC) --target $(FUZZ_BUILD)
	@mkdir -p $(FUZZB)/artifacts
	@for n in $(FUZZ_TARGETS); do \
	  f=$(FUZZB)/fuzz/$$n; mkdir -p $(FUZZB)/corpus/$$n; \
	  d=$$(sed -n 's|^// Dictionary: *||p' fuzz/$$n.cpp); \
	  o=$$(sed -n 's|^// Fuzzing options: *||p' fuzz/$$n.cpp); \
	  echo "== $$n"; "$$f" -max_total_time=$(FUZZ_SECONDS) $${d:+-dict=$$d} $$o -artifact_prefix=$(FUZZB)/artifacts/$$n- \
	    $(FUZZ_FLAGS) $(FUZZB)/corpus/$$n fuzz/corpus/$$n fuzz/regressions/$$n || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZB)

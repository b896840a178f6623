# Sentravale: top-level commands. Each target installs what is missing first.
NPROC   := $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
FUZZB   ?= build-fuzz
GEN     := -G Ninja
FUZZ_SECONDS ?= 20
# The targets `make fuzz` runs (all by default) and extra libFuzzer flags; a crash input
# lands in $(FUZZB)/artifacts/, and belongs in fuzz/regressions/<target>/ once fixed.
FUZZ_TARGETS ?= $(basename $(notdir $(wildcard fuzz/fuzz_*.cpp)))
FUZZ_FLAGS ?=

.PHONY: deps build demo test check bench fuzz clean

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(NPROC)

demo: build
	@scripts/demo $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(NPROC) --timeout 900

# The layer check, every test under the sanitizers, and the checks that cannot run under
# them (the constant-time check under valgrind) in the plain build.
check: deps $(BUILD)/build.ninja
	scripts/check-layers
	cmake -S . -B $(ASAN) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DSENTRAVALE_SANITIZE=ON -DSENTRAVALE_BENCH=OFF
	cmake --build $(ASAN) -j $(NPROC)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(NPROC) --timeout 900 -LE no-sanitizer
	cmake --build $(BUILD) -j $(NPROC) --target ecc_ct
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
	cmake --build $(FUZZB) -j $(NPROC) --target all
	@mkdir -p $(FUZZB)/artifacts
	@for n in $(FUZZ_TARGETS); do \
	  f=$(FUZZB)/fuzz/$$n; mkdir -p $(FUZZB)/corpus/$$n; \
	  d=$$(sed -n 's|^// Dictionary: *||p' fuzz/$$n.cpp); \
	  echo "== $$n"; "$$f" -max_total_time=$(FUZZ_SECONDS) $${d:+-dict=$$d} -artifact_prefix=$(FUZZB)/artifacts/$$n- \
	    $(FUZZ_FLAGS) $(FUZZB)/corpus/$$n fuzz/corpus/$$n fuzz/regressions/$$n || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZB)

# The project's commands. Each one installs what is missing first (scripts/deps).
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
NOTES ?= examples/notes
NOTE ?= examples/notes/Budget.md

.PHONY: run sheet test lint fuzz-smoke libcxx-check bench fuzz deps install clean

deps:
	@bash scripts/deps

run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	@bash scripts/run-app build/release/app/pennet "$(NOTES)"

# The command line's main job: the computed sheet blocks of one note (NOTE).
sheet: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target pennet
	build/release/app/pennet sheet "$(NOTE)"

# Everything CI checks: the format first (seconds), the clang/libc++ compile, the fuzz targets' short runs,
# then the ci build and its tests, whose summary closes the output. The first step that fails stops the run.
test: deps
	@bash scripts/lint
	@$(MAKE) --no-print-directory libcxx-check fuzz-smoke
	cmake --preset ci
	cmake --build --preset ci -j $(JOBS)
	cd build/ci && ctest -j $(JOBS) --output-on-failure --no-tests=error --timeout 900

# Fails naming every tracked C/C++ source that clang-format would change.
lint: deps
	@bash scripts/lint

# Each libFuzzer target for a short, fixed number of runs over the seeds kept in the tree.
fuzz-smoke: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	@JOBS=$(JOBS) bash scripts/fuzz-smoke

# Every translation unit through clang++ with libc++, syntax only.
libcxx-check: deps
	@JOBS=$(JOBS) python3 scripts/libcxx-check

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	@for b in build/bench/bench/*_bench; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done
	@bash bench/editor_frames.sh build/bench
	@bash bench/keystroke_cpu.sh build/bench

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	@mkdir -p build/fuzz/corpus
	@# New inputs go to build/fuzz/corpus; the seeds kept beside each target's source (fuzz/corpus/<target>) are
	@# read too.
	@for f in $$(find build/fuzz -type f -name 'fuzz_*' -perm -u+x); do \
	  n=$$(basename $$f); mkdir -p build/fuzz/corpus/$$n; echo "== $$n ($(FUZZ_SECONDS) s)"; \
	  seeds=$$(find libs -type d -path "*/fuzz/corpus/$$n"); \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) build/fuzz/corpus/$$n $$seeds || exit 1; done

# The program, its desktop entry and its icon under PREFIX (PREFIX=~/.local installs for one user).
PREFIX ?= /usr/local
install: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target pennet
	cmake --install build/release --prefix "$(PREFIX)"
	-update-desktop-database "$(PREFIX)/share/applications" 2>/dev/null

clean:
	rm -rf build

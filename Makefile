# The two commands of the README, plus dist. Everything a fresh Debian
# machine lacks is installed by tools/bootstrap.sh first.
.PHONY: demo test fuzz dist bootstrap build-windows build-native build-fuzz clean

bootstrap:
	@bash tools/bootstrap.sh

build-windows: bootstrap
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows

build-native: bootstrap
	@cmake --preset native >/dev/null
	@cmake --build --preset native

# The libFuzzer targets of the parsers of outside bytes (clang).
build-fuzz: bootstrap
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz

demo: build-windows build-native
	@bash tools/demo.sh

test: build-native build-windows build-fuzz
	@bash tools/run-tests.sh

# Each fuzz target for FUZZ_SECONDS seconds (default 60).
fuzz: build-fuzz
	@bash tools/fuzz.sh

dist: build-windows
	@bash tools/make-dist.sh

clean:
	rm -rf build/native build/windows build/fuzz build/wine dist

# Benchmarks (on demand, not part of `make test`). Each prints a table and
# its verdicts (every figure against its goal) and writes
# build/artifacts/bench-*.json.
# Start-up: the teacher console against a minimal Win32 program that only
# shows a window and listens.
.PHONY: bench bench-startup
bench: bench-startup
bench-startup: build-windows
	@python3 bench/startup/measure.py

# 1000 pupils connecting at once, with the memory per pupil at 100, 500 and
# 1000; discovery answers under a flood with 100 pupils connected; start-up
# with a 1000-entry roster; locking a class of 100, 500 and 1000.
.PHONY: bench-connections bench-discovery bench-roster-startup bench-lock bench-viewer bench-all
bench-connections: build-windows build-native
	@python3 bench/connections/measure.py

bench-discovery: build-windows build-native
	@python3 bench/discovery/measure.py

bench-roster-startup: build-windows
	@python3 bench/roster_startup/measure.py

bench-lock: build-windows build-native
	@python3 bench/lock/measure.py

# The remote desktop viewer: 1920 x 1080 frames shown per second against
# libjpeg-turbo's own decode rate of the same frames.
bench-viewer: build-windows build-native
	@python3 bench/viewer/measure.py

# The classroom overview: 30 pupils at 1920 x 1080, tile ages, the console's
# CPU per tile refresh against a full-size decode, bytes per refresh, the
# main window's round trips and the memory the overview adds.
.PHONY: bench-overview
bench-overview: build-windows build-native
	@python3 bench/overview/measure.py

# Start-up at 200 % display scale against 100 %.
.PHONY: bench-display-scale
bench-display-scale: build-windows
	@python3 bench/display_scale/measure.py

# An unattended student installation from start to exit against a bare copy
# of the same files.
.PHONY: bench-silent-install
bench-silent-install: build-windows
	@python3 bench/silent_install/measure.py

# Every benchmark, one after the other: bench/<name>/measure.py is run as
# `make bench-<name>` (underscores as hyphens), so a new benchmark joins by
# its folder and its target. One that fails does not stop the others; the
# summary then marks its figures as from an earlier run, and the exit status
# says it failed.
BENCH_TARGETS := $(subst _,-,$(patsubst bench/%/measure.py,bench-%,$(sort $(wildcard bench/*/measure.py))))
bench-all: build-windows build-native
	@start=$$(date +%s); failed=; \
	for target in $(BENCH_TARGETS); do $(MAKE) --no-print-directory $$target || failed="$$failed $$target"; done; \
	python3 bench/summary.py --since $$start; \
	if [ -n "$$failed" ]; then echo "bench-all: failed:$$failed" >&2; exit 1; fi

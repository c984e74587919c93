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

# Start-up benchmark (on demand, not part of `make test`): the teacher console
# against a minimal Win32 program that only opens a window and listens.
.PHONY: bench
bench: build-windows
	@test -f build/windows/teacher/velmorateacher.exe || { \
	  echo "make bench: build/windows/teacher/velmorateacher.exe is missing; the teacher console was not built" >&2; exit 1; }
	@python3 bench/startup/measure.py \
	  build/windows/teacher/velmorateacher.exe:55000 \
	  build/windows/bench/bench_baseline.exe:55000

# Load benchmarks (on demand, like `bench`): 1000 pupils connecting at once,
# discovery answers with 100 pupils connected, start-up with a 1000-entry
# roster, locking a class of 100, 500 and 1000. Each prints a table and writes build/artifacts/bench-*.json.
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

# An unattended student installation from start to exit against a bare copy
# of the same files.
.PHONY: bench-silent-install
bench-silent-install: build-windows
	@python3 bench/silent_install/measure.py

bench-all: bench bench-connections bench-discovery bench-roster-startup bench-lock bench-viewer bench-overview bench-silent-install

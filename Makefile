# The two commands: `make run` and `make test`. Both install what they need first.
# `make test PRESET=asan` runs the whole suite on the sanitizer build; `make fuzz-smoke`
# fuzzes every target for FUZZ_SECONDS each.
PRESET ?= dev
BUILD  := build/$(PRESET)
# Sanitizer builds' test runs get the repository's leak suppressions and options.
SAN_ENV := $(if $(filter asan,$(PRESET)),$(CURDIR)/scripts/sanitizer-env)
FUZZ_SECONDS ?= 60
# Big enough for a 1280 x 860 window at scale 2.
XVFB   := xvfb-run -a -s "-screen 0 3000x2000x24"

.PHONY: all deps build test run release install clean fuzz-smoke

all: build

deps:
	scripts/install-deps

build: deps
	cmake --preset $(PRESET) $(CMAKE_ARGS)
	cmake --build --preset $(PRESET)

test: build
	cd $(BUILD) && $(SAN_ENV) ctest -LE "e2e|fuzz" --output-on-failure -j 4
	cd $(BUILD) && $(SAN_ENV) $(CURDIR)/scripts/e2e-env $(XVFB) dbus-run-session -- ctest -L e2e --output-on-failure

fuzz-smoke: deps
	cmake --preset fuzz $(CMAKE_ARGS)
	cmake --build --preset fuzz
	cd build/fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) ctest -L fuzz --output-on-failure

run: build
	scripts/run-demo $(BUILD)

release: deps
	cmake --preset release
	cmake --build --preset release

install: release
	cmake --install build/release

clean:
	rm -rf build

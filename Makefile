# The two commands: `make run` and `make test`. Both install what they need first.
PRESET ?= dev
BUILD  := build/$(PRESET)
# Big enough for a 1280 x 860 window at scale 2.
XVFB   := xvfb-run -a -s "-screen 0 3000x2000x24"

.PHONY: all deps build test run release install clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake --preset $(PRESET) $(CMAKE_ARGS)
	cmake --build --preset $(PRESET)

test: build
	cd $(BUILD) && ctest -LE e2e --output-on-failure -j 4
	cd $(BUILD) && $(CURDIR)/scripts/e2e-env $(XVFB) dbus-run-session -- ctest -L e2e --output-on-failure

run: build
	scripts/run-demo $(BUILD)

release: deps
	cmake --preset release
	cmake --build --preset release

install: release
	cmake --install build/release

clean:
	rm -rf build

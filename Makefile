# The two commands: `make run` and `make test`. Both install what they need first;
# no other target installs packages. `make test PRESET=asan` runs the whole suite on
# the sanitizer build; `make fuzz-smoke` fuzzes every target for FUZZ_SECONDS each.
PRESET ?= dev
BUILD  := build/$(PRESET)
PREFIX ?= /usr/local
# Sanitizer builds' test runs get the repository's leak suppressions and options.
SAN_ENV := $(if $(filter asan,$(PRESET)),$(CURDIR)/scripts/sanitizer-env)
FUZZ_SECONDS ?= 60
# The e2e tests' session bus: it starts none of the machine's installed services.
TEST_BUS := tests/dbus/session.conf
# Big enough for a 1280 x 860 window at scale 2.
XVFB   := xvfb-run -a -s "-screen 0 3000x2000x24"
# What `make run` needs: the client, its backend and the substitute service.
RUN_TARGETS := corvane corvane_client corvane_gtk demo_service

.PHONY: all deps configure build test test-windows run release package install uninstall clean fuzz-smoke bench

all: build

deps:
	scripts/install-deps

configure:
	cmake --preset $(PRESET) --log-level=WARNING $(CMAKE_ARGS)

build: deps configure
	cmake --build --preset $(PRESET)

test: build
	cd $(BUILD) && $(SAN_ENV) ctest -LE "e2e|fuzz" --output-on-failure -j 4
	cd $(BUILD) && $(SAN_ENV) $(CURDIR)/scripts/e2e-env $(XVFB) \
	  dbus-run-session --config-file=$(CURDIR)/$(TEST_BUS) -- ctest -L e2e --output-on-failure

fuzz-smoke: deps
	cmake --preset fuzz $(CMAKE_ARGS)
	cmake --build --preset fuzz
	cd build/fuzz && FUZZ_SECONDS=$(FUZZ_SECONDS) ctest -L fuzz --output-on-failure

# The portable core and its tests cross-built for 64-bit Windows and run under Wine
# (headless, in a Wine prefix of the build tree). The first run cross-builds the C
# libraries from Debian's sources into build/windows/deps; later runs reuse them.
test-windows:
	scripts/build-windows-deps
	cmake --preset windows $(CMAKE_ARGS)
	cmake --build --preset windows
	ctest --preset windows

# Quiet: the build's output is kept in a log and shown only when it fails.
run: deps configure
	@echo "Building the client (the first build takes about 2 minutes on two cores)..."
	@cmake --build --preset $(PRESET) --target $(RUN_TARGETS) > $(BUILD)/run-build.log 2>&1 \
	  || { tail -n 40 $(BUILD)/run-build.log; exit 1; }
	scripts/run-demo $(BUILD)

release:
	cmake --preset release --log-level=WARNING -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS)
	cmake --build --preset release

package: release
	cd build/release && cpack
	@ls build/release/*.deb

install: release
	DESTDIR=$(DESTDIR) cmake --install build/release
	scripts/post-install "$(DESTDIR)$(PREFIX)"

uninstall:
	@test -f build/release/install_manifest.txt || { echo "nothing installed from build/release"; exit 1; }
	sed 's|^|$(DESTDIR)|' build/release/install_manifest.txt | xargs -r -d '\n' rm -f --
	scripts/post-install "$(DESTDIR)$(PREFIX)"

# One table of the client beside what a user would pick instead (see README).
bench:
	cmake --preset bench $(CMAKE_ARGS)
	cmake --build --preset bench
	scripts/e2e-env $(XVFB) dbus-run-session -- bench/run-bench build/bench

clean:
	rm -rf build

# The two commands: `make run` and `make test`. They, `make fuzz-smoke`, `make
# format-check` and `make test-windows` install what they need first; `make bench`
# installs only Chromium, which its comparison needs (bench/install-deps); the others
# install nothing. `make test PRESET=asan` runs the whole suite on the sanitizer build;
# `make fuzz-smoke` fuzzes every target for FUZZ_SECONDS each.
PRESET ?= dev
BUILD  := build/$(PRESET)
PREFIX ?= /usr/local
VERSION := $(shell sed -n 's/^project.corvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# Sanitizer builds' test runs get the repository's leak suppressions and options.
SAN_ENV := $(if $(filter asan,$(PRESET)),$(CURDIR)/scripts/sanitizer-env)
FUZZ_SECONDS ?= 60
# The e2e tests' session bus: it starts none of the machine's installed services.
TEST_BUS := tests/dbus/session.conf
# Big enough for a 1280 x 860 window at scale 2.
XVFB   := xvfb-run -a -s "-screen 0 3000x2000x24"
# What `make run` needs: the client, its backend, the substitute service and the release
# tool that signs DEMO_RELEASE=1's demo release.
RUN_TARGETS := corvane corvane_client corvane_gtk demo_service corvane_release

.PHONY: all deps configure build test test-windows windows-release run release package install uninstall clean fuzz-smoke bench format-check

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

# Every C and C++ file in git as clang-format (the root .clang-format) would write it.
format-check: deps
	git ls-files -z '*.cpp' '*.hpp' '*.h' '*.c' '*.cc' | xargs -0 clang-format --dry-run --Werror

# The portable core, corvane.exe and their tests cross-built for 64-bit Windows and run
# under Wine (in Wine prefixes of the build tree; the e2e tests with a display of their
# own). The first run cross-builds the C libraries from Debian's sources into a cache
# outside the work tree (or $CORVANE_WINDOWS_DEPS); later runs reuse them.
test-windows:
	scripts/build-windows-deps $(CORVANE_WINDOWS_DEPS)
	cmake --preset windows $(CMAKE_ARGS)
	cmake --build --preset windows
	ctest --preset windows

# The Windows release in build/windows-release/release/: corvane.exe, the NSIS installer
# and the MSI, each with an Authenticode signature (CMAKE_ARGS=-DCORVANE_SIGNING_CERT=...
# -DCORVANE_SIGNING_KEY=... for the maker's certificate; a test one otherwise), then with
# RELEASE_KEY (a minisign secret key) and RELEASE_URL (where the files are published)
# their minisign signatures and the manifests: latest.json for the NSIS installer,
# latest-msi.json for the MSI.
windows-release:
	@test -n "$(RELEASE_KEY)" -a -n "$(RELEASE_URL)" || \
	  { echo "usage: make windows-release RELEASE_KEY=<minisign secret key> RELEASE_URL=https://..."; exit 2; }
	scripts/build-windows-deps $(CORVANE_WINDOWS_DEPS)
	cmake --preset windows-release --log-level=WARNING $(CMAKE_ARGS)
	cmake --build --preset windows-release
	cmake --preset release --log-level=WARNING
	cmake --build --preset release --target corvane_release
	cd build/windows-release/release && for kind in exe:nsis:latest msi::latest-msi; do \
	  ext=$${kind%%:*}; rest=$${kind#*:}; suffix=$${rest%%:*}; manifest=$${rest#*:}; \
	  file=Corvane-$(VERSION)-installer.$$ext; \
	  $(CURDIR)/build/release/corvane_release --key $(RELEASE_KEY) --installer $$file \
	    --version $(VERSION) --url $(RELEASE_URL)/$$file --manifest $$manifest.json \
	    --platform windows-x86_64$${suffix:+-$$suffix} || exit 1; \
	done
	@ls build/windows-release/release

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
	bench/install-deps
	cmake --preset bench $(CMAKE_ARGS)
	cmake --build --preset bench
	scripts/e2e-env $(XVFB) dbus-run-session --config-file=$(CURDIR)/$(TEST_BUS) -- bench/run-bench build/bench

clean:
	rm -rf build

# Top-level entry points: `make demo` and `make test` set up a fresh Debian 12 machine,
# configure and build incrementally, then run the demo or the test suite.
BUILD ?= build
JOBS  ?= $(shell nproc)
# The Windows tree: the same sources as DLLs and .exe files, tested under wine in its own
# prefix ($(WIN32_BUILD)/wineprefix, created on first use by cmake/wine-run.sh).
WIN32_BUILD ?= build-win32

.PHONY: all bootstrap configure build demo test clean configure-win32 build-win32 test-win32

all: build

bootstrap:
	@sh scripts/bootstrap.sh

configure: bootstrap
	@test -f $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake -DCMAKE_BUILD_TYPE=Release

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@$(BUILD)/host/wipes demo

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-win32

# The Windows tree embeds the Linux tree's effect objects, so it is configured after that
# tree is built and pointed at it.
configure-win32: build
	@test -f $(WIN32_BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(WIN32_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DWIPES_LINUX_BUILD_DIR=$(abspath $(BUILD))

build-win32: configure-win32
	@cmake --build $(WIN32_BUILD) -j $(JOBS)

test-win32: build-win32
	@cd $(WIN32_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(WIN32_BUILD)

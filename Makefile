# Top-level entry points: `make demo` and `make test` set up a fresh Debian 12 machine,
# configure and build incrementally, then run the demo or the test suite.
BUILD ?= build
JOBS  ?= $(shell nproc)
# The Windows tree: the same sources as DLLs and .exe files, tested under wine in its own
# prefix ($(WIN32_BUILD)/wineprefix, created on first use by cmake/wine-run.sh).
WIN32_BUILD ?= build-win32
# The x64 Windows tree: the frei0r modules as x64 DLLs for Windows editors, over the Windows
# tree's 32-bit worker and plug-ins, tested under wine in its own prefix ($(WIN64_BUILD)/wineprefix)
# against the Linux frei0r tree's modules.
WIN64_BUILD ?= build-win64
# The sanitizer tree: the Linux tree once more under AddressSanitizer and UBSan.
SANITIZE_BUILD ?= build-sanitize
# The fuzz tree: the libFuzzer targets of tests/fuzz, built with clang. `make test` replays
# their committed corpora; `make fuzz` runs each for FUZZ_SECONDS, FUZZ_JOBS at a time.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 8
# The frei0r tree: native (x86-64) modules for MLT-based editors over the main tree's worker and
# plug-ins; `make install-frei0r` copies them where MLT looks (~/.frei0r-1/lib by default) and
# their Kdenlive compositions where Kdenlive looks (below).
FREI0R_BUILD ?= build-frei0r
# The frei0r tree once more: under the sanitizers over the main sanitizer tree (its worker and
# plug-ins), and as its fuzz target alone, built with clang natively.
FREI0R_SANITIZE_BUILD ?= build-frei0r-sanitize
FREI0R_FUZZ_BUILD ?= build-frei0r-fuzz
# Where make install-frei0r puts the modules and the Kdenlive compositions: a user's own frei0r
# and Kdenlive folders, or with PREFIX (/usr, for packagers, with DESTDIR to stage) the
# system's, PREFIX/lib/frei0r-1 and PREFIX/share/kdenlive/transitions. FREI0R_DIR and
# KDENLIVE_DIR set either folder alone.
ifdef PREFIX
FREI0R_DIR ?= $(PREFIX)/lib/frei0r-1
KDENLIVE_DIR ?= $(PREFIX)/share/kdenlive/transitions
else
FREI0R_DIR ?= $(HOME)/.frei0r-1/lib
KDENLIVE_DIR ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/kdenlive/transitions
endif
# A failure stops the run at once and names its report; leaks count as failures.
SANITIZE_ENV = ASAN_OPTIONS=abort_on_error=0:detect_leaks=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all bootstrap configure build demo test clean configure-win32 build-win32 test-win32 \
        configure-win64 build-win64 test-win64 install-frei0r-win \
        configure-sanitize build-sanitize test-sanitize configure-fuzz build-fuzz test-fuzz fuzz \
        configure-frei0r build-frei0r test-frei0r install-frei0r configure-frei0r-sanitize \
        build-frei0r-sanitize test-frei0r-sanitize configure-frei0r-fuzz build-frei0r-fuzz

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
	@$(MAKE) --no-print-directory test-fuzz
	@$(MAKE) --no-print-directory test-frei0r
	@$(MAKE) --no-print-directory test-win32
	@$(MAKE) --no-print-directory test-win64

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

# The x64 tree takes the Windows tree's worker and plug-ins and compares its modules with the
# Linux frei0r tree's, so both are built first.
configure-win64: build-win32 build-frei0r
	@test -f $(WIN64_BUILD)/CMakeCache.txt || \
	  cmake -S frei0r -B $(WIN64_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/mingw-x86-64.cmake) \
	    -DCMAKE_BUILD_TYPE=Release -DWIPES_MAIN_BUILD=$(abspath $(WIN32_BUILD)) \
	    -DWIPES_LINUX_BUILD_DIR=$(abspath $(BUILD)) -DWIPES_LINUX_FREI0R_BUILD=$(abspath $(FREI0R_BUILD))

build-win64: configure-win64
	@cmake --build $(WIN64_BUILD) -j $(JOBS)

test-win64: build-win64
	@cd $(WIN64_BUILD) && ctest --output-on-failure -j $(JOBS)

# What a Windows user copies beside Kdenlive or Shotcut, as a folder and a zip of it in
# $(WIN64_BUILD)/dist/ (the README's "In a Windows editor").
install-frei0r-win: build-win64
	@cmake --build $(WIN64_BUILD) --target frei0r_windows_dist

configure-sanitize: bootstrap
	@test -f $(SANITIZE_BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWIPES_SANITIZE=ON

build-sanitize: configure-sanitize
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)

test-sanitize: build-sanitize
	@cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-frei0r-sanitize

# The frei0r modules drive the sanitizer tree's worker and plug-ins, so that tree is built first.
configure-frei0r-sanitize: build-sanitize
	@test -f $(FREI0R_SANITIZE_BUILD)/CMakeCache.txt || \
	  cmake -S frei0r -B $(FREI0R_SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWIPES_SANITIZE=ON \
	    -DWIPES_MAIN_BUILD=$(abspath $(SANITIZE_BUILD))

build-frei0r-sanitize: configure-frei0r-sanitize
	@cmake --build $(FREI0R_SANITIZE_BUILD) -j $(JOBS)

test-frei0r-sanitize: build-frei0r-sanitize
	@cd $(FREI0R_SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

configure-fuzz: bootstrap
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(FUZZ_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-clang.cmake \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWIPES_FUZZ=ON

build-fuzz: configure-fuzz
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

configure-frei0r-fuzz: bootstrap
	@test -f $(FREI0R_FUZZ_BUILD)/CMakeCache.txt || \
	  cmake -S frei0r -B $(FREI0R_FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWIPES_FUZZ=ON

build-frei0r-fuzz: configure-frei0r-fuzz
	@cmake --build $(FREI0R_FUZZ_BUILD) -j $(JOBS)

# Each target over its committed corpus once: the seeds and every input a fix was made for.
test-fuzz: build-fuzz build-frei0r-fuzz
	@cd $(FUZZ_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)
	@cd $(FREI0R_FUZZ_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

fuzz: build-fuzz build-frei0r-fuzz
	@$(SANITIZE_ENV) sh tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)
	@$(SANITIZE_ENV) sh tests/fuzz/run.sh $(FREI0R_FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# The modules drive the main tree's worker and plug-ins, so that tree is built first.
configure-frei0r: build
	@test -f $(FREI0R_BUILD)/CMakeCache.txt || \
	  cmake -S frei0r -B $(FREI0R_BUILD) -DCMAKE_BUILD_TYPE=Release -DWIPES_MAIN_BUILD=$(abspath $(BUILD))

build-frei0r: configure-frei0r
	@cmake --build $(FREI0R_BUILD) -j $(JOBS)

test-frei0r: build-frei0r
	@cd $(FREI0R_BUILD) && ctest --output-on-failure -j $(JOBS)

# The modules into FREI0R_DIR, the worker, plug-ins and host libraries into
# FREI0R_DIR/wipes-i386/ (bin/, plugins/, lib/), where the modules look for them; the Kdenlive
# compositions and their previews into KDENLIVE_DIR.
install-frei0r: build-frei0r
	@cmake --build $(FREI0R_BUILD) --target frei0r_previews
	@DESTDIR="$(DESTDIR)" sh frei0r/install.sh $(BUILD) "$(FREI0R_DIR)" $(FREI0R_BUILD) "$(KDENLIVE_DIR)"

clean:
	rm -rf $(BUILD) $(WIN32_BUILD) $(WIN64_BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(FREI0R_BUILD) $(FREI0R_SANITIZE_BUILD) \
	  $(FREI0R_FUZZ_BUILD)

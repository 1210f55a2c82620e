# Top-level entry points: `make demo` and `make test` set up a fresh Debian 12 machine,
# configure and build incrementally, then run the demo or the test suite.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all bootstrap configure build demo test clean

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

clean:
	rm -rf $(BUILD)

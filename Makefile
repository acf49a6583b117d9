# Build, run, test and benchmark Ombrevale 2D. Every target installs what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
CMAKE_FLAGS ?=

.PHONY: all deps release run test test-build tsan tsan-build bench clean

all: release

deps:
	@bash scripts/install-deps

build/release/build.ninja: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF $(CMAKE_FLAGS)

# A source file added since the last build does not make CMake's moc step run
# again; drop its stamp whenever the configuration is newer.
define refresh_autogen
	@for info in $$(find $(1) -name AutogenInfo.json -path '*_autogen.dir/*' 2>/dev/null); do \
	  stamp=$$(dirname $$(dirname $$(dirname $$info)))/$$(basename $$(dirname $$info) .dir)/timestamp; \
	  [ -f "$$stamp" ] && [ "$$info" -nt "$$stamp" ] && rm -f "$$stamp"; true; \
	done
endef

release: deps build/release/build.ninja
	cmake -S . -B build/release > /dev/null
	$(call refresh_autogen,build/release)
	cmake --build build/release -j $(JOBS)

run: release
	build/release/src/ombrevale2d

test-build: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DOV_SANITIZE=ON -DOV_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	$(call refresh_autogen,build/test)
	cmake --build build/test -j $(JOBS)

# Every test once under AddressSanitizer, UndefinedBehaviorSanitizer and the
# leak check, then the thread check: a test that fails, fails the run.
# -noreset: the server would reset whenever its last client leaves, and a test
# process connecting during that reset finds no display or a broken socket.
test: test-build tsan-build
	cd build/test && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
	  ctest -j $(JOBS) --output-on-failure --no-tests=error
	$(call run_tsan)

# The model and core libraries and the tests of the code that starts threads
# under ThreadSanitizer, in a tree of their own (tests/tsan). A report fails
# the test it appears in.
tsan-build: deps
	cmake -S tests/tsan -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" $(CMAKE_FLAGS)
	$(call refresh_autogen,build/tsan)
	cmake --build build/tsan -j $(JOBS)

define run_tsan
	cd build/tsan && ctest -j $(JOBS) --output-on-failure --no-tests=error
endef

tsan: tsan-build
	$(call run_tsan)

bench: release
	@if [ -x build/release/bench/ombrevale_bench ]; then \
	  QT_QPA_PLATFORM=offscreen build/release/bench/ombrevale_bench $(BENCH_ARGS); \
	fi

clean:
	rm -rf build

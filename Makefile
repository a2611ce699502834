# The two commands: `make run` and `make test`. Each does its own set-up.
# `make bench` measures the viewer (scene mode and model mode) and vantrel-view
# against a floor program and f3d (bench/).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SANITIZE_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 300
SOAK_SECONDS ?= 600
# make install: where to, and an optional staging root (as in DESTDIR=/tmp/stage).
PREFIX ?= /usr/local
DESTDIR ?=
# What `make run` builds: the viewer and whatever scripts/run-viewer calls.
RUN_TARGETS = vantrel vantrel-view
# What `make install` builds: the programs, the manual pages and the changelog
# that cmake --install copies (not the tests, the benchmark or the generator).
INSTALL_TARGETS = vantrel vantrel-convert vantrel-view vantrel-thumbnail vantrel_man vantrel_doc
# clang with its sanitizer and libFuzzer runtimes; EGL for the texture fuzzer's context.
CLANG_DEPS = clang libclang-rt-dev libegl-dev libegl-mesa0

# Any sanitizer report fails the run: UBSan stops at its first report (the
# build adds -fno-sanitize-recover), ASan exits non-zero on an error or a
# leak. The suppressions name only leaks inside the libraries we use.
# llvmpipe draws without worker threads (LP_NUM_THREADS=0): the leak check
# stops every thread to scan it, and now and then crashed on Mesa's. The
# leak check's thread also crashed, every time, on a block of dynamic
# thread-local storage it had recorded with a bogus address (a GIF
# turntable from a cached scene), so the sanitizer does not record such
# blocks (intercept_tls_get_addr=0): what they hold is not scanned for
# pointers. If it still crashes after a test has passed,
# scripts/run-sanitized-tests runs such tests once more, and fails on any
# other failure.
# An allocation that fails returns null (and new throws) as without the
# sanitizer: the tests check what the programs do then.
SANITIZER_ENV = LP_NUM_THREADS=0 ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:allocator_may_return_null=1:intercept_tls_get_addr=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: all deps configure build run test test-fresh install uninstall package test-sanitize fuzz soak bench view-testmodels format clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

# Builds only what it runs; the tests are built by `make test`.
run: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target $(RUN_TARGETS)
	@bash scripts/run-viewer $(abspath $(BUILD_DIR))

# CTEST_ARGS picks tests, as in `make test CTEST_ARGS='-L by_user'`; the
# build is the whole one all the same.
test: build
	@bash scripts/with-display ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS) $(CTEST_ARGS)

# The two commands on a Debian 12 root made from nothing but Debian's
# packages, as a user with sudo and as root (from a clone in /root, the tests
# whose checks differ by user), then the .deb on another one.
test-fresh:
	@bash scripts/test-fresh $(abspath $(BUILD_DIR))/test-fresh

# The programs, data and manual pages under $(DESTDIR)$(PREFIX); unstaged,
# the desktop's databases there are refreshed so the model types show at once.
install: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target $(INSTALL_TARGETS)
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX)
	@[ -n "$(DESTDIR)" ] || bash scripts/refresh-desktop $(PREFIX)

# What `make install` put under $(DESTDIR)$(PREFIX), and nothing else.
uninstall: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target $(INSTALL_TARGETS)
	@bash scripts/uninstall $(abspath $(BUILD_DIR)) $(PREFIX) "$(DESTDIR)"

# build/vantrel_VERSION_ARCH.deb; dpkg-shlibdeps reads the binaries with file.
package: build
	@bash scripts/install-deps --for "packaging: CPack finds the binaries with file" file
	@cd $(BUILD_DIR) && cpack -G DEB >/dev/null && ls $(abspath $(BUILD_DIR))/vantrel_*.deb

# Installs what only the benchmark needs; the test suite does without it.
# BENCH_ONLY=big runs only the big-model rows (OBJ, binary STL and PLY at about
# 1, 2.2 and 4 million triangles, vantrel-view cold and warm against f3d;
# BENCH_BEFORE_VIEW=old/vantrel-view adds another build's); BENCH_ONLY=thumbnail
# only the thumbnail rows; BENCH_ONLY=turntable only the turntable and
# many-models rows (bench/turntable.sh); BENCH_ONLY=idle only the CPU of a
# window left open (bench/idle.sh). bench/run.sh lists the other settings.
bench: build
	@bash scripts/install-deps --for "the benchmark: the other viewer, the plot" f3d gnuplot-nox
	@bash bench/run.sh $(abspath $(BUILD_DIR))

# vantrel-view --no-ground --screenshot over a sample of the importer's test
# models, each picture's fill and colour measured (VIEW_DIRECT=1: vantrel-convert
# and vantrel --model instead of vantrel-view); REPORT.md and the pictures go to
# $(BUILD_DIR)/view-testmodels. Not part of `make test`.
view-testmodels: build
	@bash scripts/install-deps --for "the importer's test models" assimp-testmodels
	@bash scripts/view-testmodels $(abspath $(BUILD_DIR))

# The whole test suite again, built with clang, AddressSanitizer and UBSan.
test-sanitize: deps
	@bash scripts/install-deps --for "the sanitizer build: clang and its runtimes" $(CLANG_DEPS)
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DVANTREL_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_DIR) -j$(JOBS)
	@$(SANITIZER_ENV) bash scripts/with-display bash scripts/run-sanitized-tests $(SANITIZE_DIR) $(JOBS)

# Each fuzzer for FUZZ_SECONDS; what they find stays in fuzz/corpus-found/.
fuzz: deps
	@bash scripts/install-deps --for "the fuzzers: clang, libFuzzer, EGL" $(CLANG_DEPS)
	@JOBS=$(JOBS) bash scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

# The viewer under random input for SOAK_SECONDS, watching frames, errors and memory.
soak: build
	@SOAK_SECONDS=$(SOAK_SECONDS) VANTREL_BIN=$(abspath $(BUILD_DIR))/vantrel \
		bash scripts/with-display bash tests/soak/soak.sh

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	@rm -rf $(BUILD_DIR)

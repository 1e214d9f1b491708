# The two set-up commands of the README: `make run` and `make test`.
BUILD      ?= build
BUILD_ASAN ?= build-asan
JOBS       ?= $(shell nproc)
EXAMPLE    ?= examples/counter4.pla
FUZZ_SECONDS ?= 60
FUZZ_CORE_SECONDS ?= 30
# 0 lets libFuzzer pick a new seed each run; CI fixes one so its runs repeat.
FUZZ_SEED ?= 0
FUZZ_SETTINGS_SECONDS ?= 20
FUZZ_DEVDATA_SECONDS ?= 20
FUZZ_BSD_SECONDS ?= 15
FUZZ_RUNNER_SECONDS ?= 15
FUZZ_INSTALL_SECONDS ?= 20
FUZZ_LIMITS_SECONDS ?= 20
FUZZ_CHAIN_SECONDS ?= 20

.PHONY: all bootstrap build run test test-asan fuzz bench disks clean

all: build

bootstrap:
	@tools/bootstrap.sh

$(BUILD)/build.ninja: | bootstrap
	cmake -S . -B $(BUILD) -G Ninja

build: bootstrap $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Builds the tool set and runs the fitter on a bundled example design in a scratch directory.
run: build
	@rm -rf $(BUILD)/run && mkdir -p $(BUILD)/run
	@cp $(EXAMPLE) $(BUILD)/run/
	cd $(BUILD)/run && ../bin/VOSKFITR $(notdir $(EXAMPLE)) -log fitr.log; \
	  status=$$?; cat fitr.log; echo "VOSKFITR exit code $$status"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(BUILD_ASAN)/build.ninja: | bootstrap
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DVOSK_SANITIZE=ON -DVOSK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug

test-asan: bootstrap $(BUILD_ASAN)/build.ninja
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Builds the fuzz targets with clang and runs each over a corpus seeded from
# the example designs, the test fixtures and the end-to-end cases' designs:
# the reader for FUZZ_SECONDS, then the whole core for FUZZ_CORE_SECONDS.
# The core target works in a scratch directory, so its paths are absolute.
# Then the settings store for FUZZ_SETTINGS_SECONDS, seeded from its own seeds, the device
# routing data reader for FUZZ_DEVDATA_SECONDS, seeded with the device files, and the
# boundary-scan model reader and description writer for FUZZ_BSD_SECONDS, seeded from the models;
# the runner's settings reader and command lines for FUZZ_RUNNER_SECONDS; last the installer's
# start-up file updates and title for FUZZ_INSTALL_SECONDS.
# The block-limits file of a small partitioned design runs for FUZZ_LIMITS_SECONDS (in a scratch directory).
# The menu's JTAG chain-file reader and writer run for FUZZ_CHAIN_SECONDS.
fuzz: bootstrap
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVOSK_FUZZ=ON -DVOSK_SANITIZE=ON -DVOSK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-fuzz -j $(JOBS) --target reader_fuzz core_fuzz settings_fuzz devdata_fuzz bsd_fuzz runner_fuzz limits_fuzz \
	  install_fuzz chain_fuzz vosk_device_data
	mkdir -p build-fuzz/corpus build-fuzz/corpus-core build-fuzz/corpus-settings build-fuzz/corpus-devdata \
	  build-fuzz/seeds-devdata build-fuzz/corpus-install
	cp build-fuzz/bin/*.dev build-fuzz/seeds-devdata/
	rm -rf build-fuzz/seeds-e2e && fuzz/core/seed_corpus.sh tests/e2e/cases tests/fixtures build-fuzz/seeds-e2e
	build-fuzz/fuzz/reader_fuzz -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build-fuzz/ \
	  build-fuzz/corpus examples tests/fixtures build-fuzz/seeds-e2e
	$(CURDIR)/build-fuzz/fuzz/core_fuzz -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_CORE_SECONDS) -dict=$(CURDIR)/fuzz/core/pla.dict \
	  -artifact_prefix=$(CURDIR)/build-fuzz/ \
	  $(CURDIR)/build-fuzz/corpus-core $(CURDIR)/examples $(CURDIR)/tests/fixtures $(CURDIR)/build-fuzz/seeds-e2e
	build-fuzz/fuzz/settings_fuzz -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_SETTINGS_SECONDS) -dict=fuzz/settings/setup.dict \
	  -artifact_prefix=build-fuzz/settings- \
	  build-fuzz/corpus-settings fuzz/settings/seeds
	build-fuzz/fuzz/devdata_fuzz -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_DEVDATA_SECONDS) -max_len=32768 -artifact_prefix=build-fuzz/ \
	  build-fuzz/corpus-devdata build-fuzz/seeds-devdata
	mkdir -p build-fuzz/corpus-bsd build-fuzz/seeds-bsd && cp build-fuzz/bin/VOSK*.BSM build-fuzz/seeds-bsd/
	build-fuzz/fuzz/bsd_fuzz -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_BSD_SECONDS) -artifact_prefix=build-fuzz/bsd- \
	  build-fuzz/corpus-bsd build-fuzz/seeds-bsd fuzz/bsd/seeds
	mkdir -p build-fuzz/corpus-runner
	build-fuzz/fuzz/runner_fuzz -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_RUNNER_SECONDS) -dict=fuzz/settings/setup.dict \
	  -artifact_prefix=build-fuzz/runner- build-fuzz/corpus-runner fuzz/runner/seeds
	build-fuzz/fuzz/install_fuzz -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_INSTALL_SECONDS) -artifact_prefix=build-fuzz/install- \
	  build-fuzz/corpus-install fuzz/install/seeds
	mkdir -p build-fuzz/corpus-limits
	$(CURDIR)/build-fuzz/fuzz/limits_fuzz -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_LIMITS_SECONDS) -dict=$(CURDIR)/fuzz/limits/limits.dict \
	  -artifact_prefix=$(CURDIR)/build-fuzz/limits- $(CURDIR)/build-fuzz/corpus-limits $(CURDIR)/fuzz/limits/seeds
	mkdir -p build-fuzz/corpus-chain
	build-fuzz/fuzz/chain_fuzz -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_CHAIN_SECONDS) -artifact_prefix=build-fuzz/chain- \
	  build-fuzz/corpus-chain fuzz/chain/seeds

# The installation disk set build/disks/DISK1 to DISK3 (run DISK1/install).
disks: build
	cmake --build $(BUILD) --target disks

# The benchmarks of the reader, of the whole fitter core, of the partitioner, of the JEDEC writer, of a full screen redraw and of
# reading the device routing data (not timed tests).
bench: build
	$(BUILD)/bench/reader_bench
	$(BUILD)/bench/core_bench
	$(BUILD)/bench/partition_bench
	$(BUILD)/bench/report_bench
	$(BUILD)/bench/jedec_bench
	$(BUILD)/bench/tui_bench
	$(BUILD)/bench/devdata_bench
	$(BUILD)/bench/fit_bench

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) build-fuzz

# The commands users and CI run. Every target first installs what is missing.
BUILD      ?= build
TESTBUILD  ?= build-test
BENCHBUILD ?= build-bench
SAMPLE_DB  ?= $(BUILD)/sample-plant.db
CMAKE_GEN  := -G Ninja
JOBS       ?= 2

.PHONY: all deps build sample run report test bench clean

all: build

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHIPMAP_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

$(SAMPLE_DB): | build
	@$(BUILD)/apps/shipmap/shipmap sample-db $(SAMPLE_DB)

sample: build
	@test -f $(SAMPLE_DB) || $(BUILD)/apps/shipmap/shipmap sample-db $(SAMPLE_DB)

# Opens the report screen on the sample plant (needs a display).
run: sample
	@$(BUILD)/apps/shipmap/shipmap run --db $(SAMPLE_DB)

# The shipping map of the sample plant as a PDF, without a display.
report: sample
	@$(BUILD)/apps/shipmap/shipmap report --db $(SAMPLE_DB) --out $(BUILD)/shipping-map.pdf

test: deps
	@cmake -S . -B $(TESTBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSHIPMAP_TESTS=ON -DSHIPMAP_SANITIZE=ON >/dev/null
	@cmake --build $(TESTBUILD) -j $(JOBS)
	@cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BENCHBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSHIPMAP_TESTS=OFF -DSHIPMAP_BENCH=ON >/dev/null
	@cmake --build $(BENCHBUILD) -j $(JOBS)
	@for b in $$(find $(BENCHBUILD) -name "*_bench" -type f -perm -u+x | sort); do echo "== $$(basename $$b)"; $$b || exit 1; done

clean:
	rm -rf $(BUILD) $(TESTBUILD) $(BENCHBUILD)

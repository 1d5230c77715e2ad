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

sample: build
	@test -f $(SAMPLE_DB) || $(BUILD)/apps/shipmap/shipmap sample-db $(SAMPLE_DB)

SQLDIR     := src/reports/shipping_quarters/sql
DEMO_ENV   := SHIPMAP_PASSWORD=$${SHIPMAP_PASSWORD:-demo}

# Opens the report screen on the sample plant through the host program (needs a display).
run: sample
	@$(DEMO_ENV) $(BUILD)/apps/shipmap-host/shipmap-host --server $(SAMPLE_DB) --user DEMO --company 1

# The printed layouts are not built yet: for now this writes the rows of the product view's main
# statement for line 1 of the sample plant (every date, destination and group) as CSV.
report: sample
	@$(DEMO_ENV) $(BUILD)/apps/shipmap/shipmap sql --db $(SAMPLE_DB) --user DEMO --company 1 \
	  --set ID_LINHA_PRODUCAO=1 --set CONFORMENF=0 --set ID_DESTINO_ABATE=0 \
	  --set REFERENCIA_RASTREABILIDADE=0 --set DATA_ABATE=null \
	  $(SQLDIR)/Q_Relatorio.sql > $(BUILD)/shipping-map.csv
	@echo "wrote $(BUILD)/shipping-map.csv ($$(($$(wc -l < $(BUILD)/shipping-map.csv) - 1)) rows)"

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

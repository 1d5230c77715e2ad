# The commands users and CI run. Every target first installs what is missing.
BUILD      ?= build
TESTBUILD  ?= build-test
BENCHBUILD ?= build-bench
SAMPLE_DB  ?= $(BUILD)/sample-plant.db
CMAKE_GEN  := -G Ninja
JOBS       ?= 2

.PHONY: all deps build sample run run-postgres report test golden bench release-check format format-check clean package \
        package-check
RELEASEBUILD ?= build-release
PACKAGEBUILD ?= build-package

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

# Opens the report screen through the host program (needs a display) on a sample plant whose
# slaughter days end today, as the screen's dates start: $(RUN_DB), made again on a later day.
RUN_DB ?= $(BUILD)/today-plant.db
run: build
	@test -n "$$(find $(RUN_DB) -newermt "$$(date +%F)" 2>/dev/null)" || \
	  $(BUILD)/apps/shipmap/shipmap sample-db --force --last-day "$$(date +%d/%m/%Y)" $(RUN_DB)
	@$(DEMO_ENV) $(BUILD)/apps/shipmap-host/shipmap-host --library $(BUILD)/src/host/libshipmap.so.0 \
	  --server $(RUN_DB) --user DEMO --company 1

# The same screen on the sample plant loaded into a private PostgreSQL server (needs a display);
# the server stops when the screen closes.
run-postgres: build
	@bash scripts/run-postgres $(BUILD)

# Writes the shipping map (product view) of line 1 of the sample plant over all its slaughter days
# to $(BUILD)/shipping-map.pdf, without a window.
report: sample
	@$(DEMO_ENV) $(BUILD)/apps/shipmap/shipmap report --db $(SAMPLE_DB) --user DEMO --company 1 \
	  --line 1 --from 29/11/2026 --to 01/12/2026 --view product --out $(BUILD)/shipping-map.pdf

test: deps
	@cmake -S . -B $(TESTBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSHIPMAP_TESTS=ON -DSHIPMAP_SANITIZE=ON -DSHIPMAP_WERROR=ON >/dev/null
	@cmake --build $(TESTBUILD) -j $(JOBS)
	@cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS)

# Rewrites the golden text dumps of the printed views (tests/reports/shipping_quarters/golden)
# after a deliberate change of the layout; review the difference before committing it.
golden: deps
	@cmake -S . -B $(TESTBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSHIPMAP_TESTS=ON -DSHIPMAP_SANITIZE=ON -DSHIPMAP_WERROR=ON >/dev/null
	@cmake --build $(TESTBUILD) -j $(JOBS) --target shipping_screen_test
	@SHIPMAP_UPDATE_GOLDEN=1 QT_QPA_PLATFORM=offscreen $(TESTBUILD)/tests/reports/shipping_quarters/shipping_screen_test \
	  --gtest_filter='PrintedMap.TextDumpsMatchTheGoldenFiles'
	@git status --short tests/reports/shipping_quarters/golden

bench: deps
	@cmake -S . -B $(BENCHBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSHIPMAP_TESTS=OFF -DSHIPMAP_BENCH=ON >/dev/null
	@cmake --build $(BENCHBUILD) -j $(JOBS)
	@for b in $$(find $(BENCHBUILD) -name "*_bench" -type f -perm -u+x | sort); do echo "== $$(basename $$b)"; $$b || exit 1; done

# Builds everything, tests and benchmarks included, in the Release configuration with warnings as
# errors (the optimiser finds warnings that the Debug build does not), and runs the whole test
# suite there, as a packager who ships that build type would. The fuzz targets, built with clang
# whatever the configuration, run in `make test` only. CI runs it.
release-check: deps
	@cmake -S . -B $(RELEASEBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DSHIPMAP_TESTS=ON -DSHIPMAP_BENCH=ON -DSHIPMAP_WERROR=ON -DSHIPMAP_FUZZ_TESTS=OFF >/dev/null
	@cmake --build $(RELEASEBUILD) -j $(JOBS)
	@cd $(RELEASEBUILD) && ctest --output-on-failure -j $(JOBS)

# Applies the repository's .clang-format to every C and C++ file git knows; format-check only
# lists the files that differ from it and fails when there are any (CI runs it).
FORMAT_FILES = git ls-files -z '*.c' '*.cpp' '*.h'
format: deps
	@$(FORMAT_FILES) | xargs -0 clang-format -i

format-check: deps
	@bad=$$($(FORMAT_FILES) | xargs -0 -n 1 sh -c 'clang-format --dry-run --Werror "$$0" 2>/dev/null || echo "$$0"'); \
	  if [ -n "$$bad" ]; then echo "$$bad" | sed 's/$$/: not formatted (make format)/'; exit 1; fi

clean:
	rm -rf $(BUILD) $(TESTBUILD) $(BENCHBUILD) $(RELEASEBUILD) $(PACKAGEBUILD)

# The Debian packages (debian/): libshipmap0, libshipmap-dev and shipmap, with their debug symbols,
# in $(PACKAGEBUILD)/. dpkg-buildpackage works in a copy of the files git knows, in
# $(PACKAGEBUILD)/source, whose build folder (obj-*) is kept from one run to the next.
PKGSRC := $(PACKAGEBUILD)/source
package: deps
	@mkdir -p $(PKGSRC)
	@rm -f $(PACKAGEBUILD)/*.deb $(PACKAGEBUILD)/*.changes $(PACKAGEBUILD)/*.buildinfo
	@find $(PKGSRC) -mindepth 1 -maxdepth 1 ! -name 'obj-*' -exec rm -rf {} +
	@git ls-files -z --cached --others --exclude-standard | \
	  tar --null -T - --ignore-failed-read -cf - 2> /dev/null | tar -xf - -C $(PKGSRC)
	@cd $(PKGSRC) && dpkg-buildpackage -b -us -uc --no-pre-clean -j$(JOBS) > ../dpkg-buildpackage.log 2>&1 || \
	  { tail -40 ../dpkg-buildpackage.log; echo "make package: see $(PACKAGEBUILD)/dpkg-buildpackage.log"; exit 1; }
	@ls $(PACKAGEBUILD)/*.deb

# The packages checked by lintian (any error or warning fails; info and pedantic notes are shown)
# and their contents by tests/install/package_test.sh.
package-check: package
	@lintian -I --pedantic --fail-on error,warning $(PACKAGEBUILD)/*.deb
	@bash tests/install/package_test.sh $(PACKAGEBUILD)

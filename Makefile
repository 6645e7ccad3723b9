# The two commands of the README:
#   make run    installs what is missing, builds and starts the program
#   make test   installs what is missing, builds and runs every test
# Tests build in build/test (with AddressSanitizer and UBSan; the libraries
# optimised for debugging, the tests' own sources without UBSan), the program in
# build/release. CI=true makes warnings errors. The test build also compiles
# and links the one benchmark program (never runs it, and builds it without
# the sanitizers) so the benchmarks keep building; under CI the
# sources must also be in the house format (.clang-format); the optimised
# benchmark build keeps warnings as warnings, since GCC 12's -O3 overflow
# diagnostics misfire inside the standard library's strings.

JOBS    ?= $(shell nproc)
# The sample chart (Tokyo Bay and Sagami Bay; not for navigation) that make
# run opens when the settings name no data folder of their own. The
# data-set password is a setting of the installation; this one belongs to
# the sample only.
SAMPLE_DATA     := $(CURDIR)/build/release/sample-data
# Every file of the set (kiv_sample_chart's list): a folder that lacks one
# is built again.
SAMPLE_FILES    := 01.kiv Index_map.kiv Kaitei.kvd \
                   $(foreach s,Safe_2m Safe_5m Safe_10m All,$(s).kvd) \
                   $(foreach s,Safe_2m Safe_5m Safe_10m All,$(s)-nt.kvd)
SAMPLE_PASSWORD ?= KivSampl
# The set's tide tables cover this year and the next (kiv_sample_chart makes
# them for the date it runs): a folder without them is built again, so a new
# year brings its tables.
SAMPLE_YEAR     := $(shell date +%Y)
SAMPLE_TIDES    := $(foreach y,$(SAMPLE_YEAR) $(shell expr $(SAMPLE_YEAR) + 1),\
                     shiomi/$(y)/point_tbl.txt shiomi/$(y)/Ctiten.txt)
SETTINGS        := build/release/bin/kiv2.ini
WERROR  := $(if $(filter true 1 yes,$(CI)),ON,OFF)
CMAKE_COMMON := -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: all deps run build package sample-data test test-build bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DKIV_TESTS=OFF -DKIV_WERROR=$(WERROR)
	cmake --build build/release -j $(JOBS)

# The Debian package, build/release/kiv2_<version>_amd64.deb (install it
# with sudo apt install ./build/release/kiv2_*.deb).
package: build
	cd build/release && cpack -G DEB

run: build sample-data
	build/release/bin/kiv2

# Writes the sample data folder when it is missing or incomplete, or older
# than its builder or sources (the builder replaces it as a whole and keeps
# the user's own files in it), and
# points App/DefFolder and the data-set password at it unless the settings
# already have their own. A builder that fails says why; the program still
# starts.
sample-data: build
	-@{ $(foreach f,$(SAMPLE_FILES) $(SAMPLE_TIDES),test -f "$(SAMPLE_DATA)/$(f)" &&) \
	    test -z "$$(find build/release/bin/kiv_sample_chart app/tools/sample_chart/data \
	                   -newer $(SAMPLE_DATA)/01.kiv -print -quit)"; } || \
	  build/release/bin/kiv_sample_chart app/tools/sample_chart/data $(SAMPLE_DATA) $(SAMPLE_PASSWORD)
	@# The sample's settings, one list for this and the journey test.
	@build/release/bin/kiv_sample_chart --settings $(SETTINGS) $(SAMPLE_DATA)/ $(SAMPLE_PASSWORD)

test-build: deps
	cmake -S . -B build/test $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	      -DKIV_SANITIZE=ON -DKIV_BENCH=ON -DKIV_WERROR=$(WERROR)
	cmake --build build/test -j $(JOBS)

# Under CI the tests run while the built program is open (on a virtual
# display when one can be started), as on a desktop where kiv2 stays open:
# no test may meet it. BESIDE_PROGRAM=1 does the same elsewhere.
BESIDE_PROGRAM ?= $(filter ON,$(WERROR))
BESIDE := $(if $(BESIDE_PROGRAM),$(CURDIR)/scripts/with-program-running.sh $(CURDIR)/build/test/bin/kiv2)

# Every judge the tests start is on PATH before ctest runs (a fresh machine
# that lacks one stops here, naming its package).
test: test-build
	$(if $(filter ON,$(WERROR)),scripts/check-format.sh)
	scripts/check-judges.sh
	scripts/check-architecture.py
	cd build/test && QT_QPA_PLATFORM=offscreen $(BESIDE) ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
	      -DKIV_TESTS=OFF -DKIV_BENCH=ON -DKIV_WERROR=OFF
	cmake --build build/bench -j $(JOBS)

clean:
	rm -rf build

# The two commands of the project.
#   make run   builds and starts the control on the simulated machine
#   make test  builds with sanitizers and runs every test, then builds what
#              make run builds (the optimiser's warnings are errors there too)

MAKEFLAGS += --no-print-directory

JOBS ?= $(shell nproc)
ROOT ?= $(CURDIR)/machine

.PHONY: run test deps

deps:
	@scripts/install-deps

# make run builds only the programs and the data of a machine folder
# (varn_programs); make test builds and runs everything, then builds all of
# build/run too, so that the optimiser's warnings in every file are errors.
run: deps
	@cmake -S . -B build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build/run -j $(JOBS) --target varn_programs
	@VARN_ROOT="$(ROOT)" scripts/run build/run

test: deps
	@cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DVARN_SANITIZE=ON >/dev/null
	@cmake --build build/test -j $(JOBS)
	@cd build/test && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build/run -j $(JOBS) >/dev/null

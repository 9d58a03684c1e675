# Velandro: `make run` starts the developer build, `make test` runs every test layer,
# `make bench` runs the benchmarks, `make fuzz` fuzzes the host's page boundary
# (FUZZ_SECONDS, default 1800). Each installs what is missing first.
JOBS ?= $(shell nproc)
export JOBS

.PHONY: setup web host run test bench fuzz format clean

setup:
	@scripts/setup

web: setup
	@npm run --silent build:web

host: setup
	@scripts/build dev

run: setup
	@scripts/run

test: setup
	@scripts/test

bench: setup
	@scripts/bench

fuzz: setup
	@scripts/fuzz run

format:
	@npx prettier --write --log-level warn .
	@find apps/desktop/host -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	rm -rf build

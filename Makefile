# Front end for CMake. `make run` and `make test` do all set-up on a fresh
# Debian 12 machine.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20
GENERATOR := -G Ninja

.PHONY: setup build run test bench fuzz clean

setup:
	@./scripts/setup.sh

build: setup
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

run: setup
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS) --target velmora
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then ./build/bin/velmora games/demo; else \
	  echo "make run: no display here, so the demo plays headless for 10 seconds;"; \
	  echo "          its picture at 5 seconds goes to build/demo.png"; \
	  ./build/bin/velmora games/demo -headless -frames 600 -shot 300:build/demo.png; fi

test: setup
	cmake -S . -B build/asan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 600

bench: setup
	cmake -S . -B build/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@set -e; for b in build/bench/bin/bench_*; do echo "== $$b"; "$$b"; done

fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVELMORA_TESTS=OFF -DVELMORA_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	@set -e; for f in build/fuzz/bin/fuzz_*; do \
	  name=$$(basename $$f); corpus=build/fuzz/corpus/$$name; mkdir -p $$corpus; \
	  seeds=fuzz/seeds/$$name; [ -d $$seeds ] || seeds=; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$corpus $$seeds; done

clean:
	rm -rf build

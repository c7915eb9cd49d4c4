# make run    install what is missing, build, start the private MariaDB and serve the blog
# make test   install what is missing, build with sanitizers and run every test
# make build  the release build only: build/bin/korvanta
# make bench  the benchmarks (see the README)
# make tsan   build with ThreadSanitizer and run every test but the browser ones and those that
#             decode images (libvips and its codecs run uninstrumented threads, minutes per image)
JOBS ?= $(shell nproc)

.PHONY: deps build test tsan run bench format clean

deps:
	@scripts/deps.sh

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANTA_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS) --target korvanta

test: deps
	@cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANTA_SANITIZE=ON >/dev/null
	@cmake --build build/asan -j $(JOBS)
	@cd build/asan && ctest --output-on-failure -j $(JOBS) --timeout 600

tsan: deps
	@cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANTA_TSAN=ON >/dev/null
	@cmake --build build/tsan -j $(JOBS)
	@cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/test/tsan.supp $(TSAN_OPTIONS)" \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 \
	  -E '^(e2e_|format$$|fuzz$$|platform_image_test$$|services_handler_admin_owner_pages_test$$)'

run: build
	@scripts/run.sh

bench: deps
	@scripts/deps.sh bench
	@cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANTA_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@bench/run.sh build/bench

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build

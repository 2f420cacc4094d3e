# Two entry points for a fresh Debian machine: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)

.PHONY: setup setup-audio web native asan automation run services test test-format test-native test-web test-services test-e2e test-window bench audio audio-voices content-sample clean

setup:
	bash scripts/setup.sh

setup-audio:
	bash scripts/setup-audio.sh

web: setup
	cd web && npm run build

native: web
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The build that the native tests run on: unoptimised, under AddressSanitizer and
# UndefinedBehaviorSanitizer, with every compiler warning an error. It leaves out the automation
# build and the benchmarks, which need the optimised build.
asan: web
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILL_SANITIZE=ON -DQUILL_WARNINGS_AS_ERRORS=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Of the optimised build, only the application under automation that the window tests drive.
automation: web
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target quillmere-vale-automation quillmere-vale-automation-next

run: native
	bash scripts/run-app.sh $(BUILD)/src/quillmere-vale

# The cloud backend, web service and AI tools' publisher stand-ins on 127.0.0.1, and the
# test build of the application started against them, for trying it all offline by hand.
# The backend's storage serves the content's audio, rendered first where it is missing.
services: native setup-audio
	cd web && node scripts/audio/render.mjs --out $(abspath $(BUILD))/audio --missing-only
	QUILL_AUDIO_DIR=$(BUILD)/audio node stand-ins/services.mjs $(BUILD)/tests/window/quillmere-vale-automation

# Every suite, side by side: the web, service and browser suites run while the native trees
# compile. Each suite's output is printed whole when it ends; a failing suite fails the run once
# the others have finished.
test:
	@$(MAKE) --no-print-directory --keep-going --jobs --output-sync=target test-format test-web test-services test-native test-e2e test-window

# The native sources against .clang-format; `clang-format -i FILE` mends one.
test-format:
	bash scripts/check-format.sh

test-web: setup
	cd web && npm run typecheck && npm run lint && npm run import-circles && npm run format-check && npm run --silent knip && npx vitest run
	@# A report of texts the Korean and Traditional Chinese tables lack; it never fails the run.
	cd web && npm run --silent i18n-report
	@# The built-in questions' answer cues beside chance; a report as well.
	cd web && npm run --silent content-report

test-services: setup
	cd stand-ins/cloud-backend && node --test
	cd stand-ins/web-service && node --test

test-native: asan
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-e2e: web
	cd web && npm run e2e

test-window: automation
	ctest --test-dir $(BUILD) --output-on-failure -L window

bench: native
	bash bench/run.sh $(BUILD)

# The built-in content's audio, laid out by storage object path, for a storage host or a local
# server, and the manifest of the texts it was made from (committed; a web test compares it).
audio: setup-audio
	cd web && node scripts/audio/render.mjs --out $(abspath $(BUILD))/audio

# The voices on offer, weighed by an offline recogniser's word error rate on the content's sentences.
audio-voices:
	bash scripts/setup-audio.sh --compare
	cd web && node scripts/audio/compare-voices.mjs

# A random sample of every content table for review; SEED=N shows the same sample again.
content-sample:
	node web/scripts/content/sample.mjs $(if $(SEED),--seed $(SEED))

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) web/dist

# Quiver: `make run` builds and starts the program, `make test` builds and runs
# every test. Both install missing Debian packages first.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test check-layers format check-format bench install clean screenshot folder-screenshot folder-drag theme-previews fold-frames kit-demo editor-session tab-menu-session startup-bench fuzz crash-test

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/Quiver

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Includes point down the layers (CI runs this before the tests).
check-layers:
	@bash scripts/check-layers

# Formats every C++ source with clang-format 14 (.clang-format at the top;
# platform/rtf/ and tests/rtf/ have their own). check-format only lists the
# files that differ (CI runs it after check-layers).
format: deps
	@bash scripts/format

check-format: deps
	@bash scripts/check-format

# Kills a program saving notes at random moments, ROUNDS times (the seed is
# printed; SEED repeats a run), and checks every note after each kill.
ROUNDS ?= 1000
crash-test: build
	./$(BUILD)/bin/crashtest run $(BUILD)/crash-test $(ROUNDS) $(SEED)

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true

# Renders every shipped tab design on every edge into PNGs and contact sheets.
theme-previews: build
	./$(BUILD)/bin/themepreview $(BUILD)/theme-previews

kit-demo: build
	QT_QPA_PLATFORM=offscreen ./$(BUILD)/bin/vesk-kit-demo --script $(BUILD)/vesk-kit-demo.png

# Starts the program on a virtual two-screen X display with a generated set of
# docked notes and saves a picture of the whole display, once without and once
# with a compositor (picom): $(BUILD)/screenshot.png, $(BUILD)/screenshot-picom.png.
screenshot: deps configure
	BUILD=$(BUILD) JOBS=$(JOBS) bash scripts/screenshot.sh

# A docked folder of 30 files opened, bare and under the picom compositor:
# build/folder-screenshot.png and build/folder-screenshot-picom.png.
folder-screenshot: deps configure
	BUILD=$(BUILD) JOBS=$(JOBS) QUIVER_COMPOSITOR=none bash scripts/folder-screenshot.sh
	BUILD=$(BUILD) JOBS=$(JOBS) QUIVER_COMPOSITOR=picom bash scripts/folder-screenshot.sh

# Drags on the docked folder (onto a folder item, spring-loaded, and in from
# another program), bare and under picom: build/folder-drag-*.png; the files
# are checked on disk.
folder-drag: deps configure
	BUILD=$(BUILD) JOBS=$(JOBS) QUIVER_COMPOSITOR=none bash scripts/folder-drag-screenshot.sh
	BUILD=$(BUILD) JOBS=$(JOBS) QUIVER_COMPOSITOR=picom bash scripts/folder-drag-screenshot.sh

# Edits a note with real key and mouse events (bare and under picom), saves
# pictures into $(BUILD)/editor-session/ and checks the note file afterwards.
editor-session: deps configure
	BUILD=$(BUILD) JOBS=$(JOBS) bash scripts/editor-session.sh

# Uses a tab's menu with real key and mouse events (bare, under picom and
# under openbox): rename, colour, trash; checks the files afterwards.
tab-menu-session: deps configure
	BUILD=$(BUILD) JOBS=$(JOBS) bash scripts/tab-menu-session.sh

# Renders a note unfolding from its tab and folding back, frame by frame, on a
# virtual X display, and screenshots of the program doing it under Xvfb without
# and with a compositor: $(BUILD)/fold-frames/{fold,slide,xvfb,xvfb-picom}/*.png.
fold-frames: deps configure
	BUILD=$(BUILD) JOBS=$(JOBS) bash scripts/fold-frames.sh

# Times the start-up with 100, 500 and 1000 docked notes on a virtual X
# display without a window manager (COMPOSITOR=1: with picom running).
startup-bench: deps configure
	BUILD=$(BUILD) JOBS=$(JOBS) bash scripts/startup-bench.sh

# Builds the fuzz targets of fuzz/ with clang under ASan and UBSan in
# build-fuzz and runs each for FUZZ_SECONDS (default 180); see scripts/fuzz.sh.
fuzz: deps
	JOBS=$(JOBS) bash scripts/fuzz.sh

install: build
	cmake --install $(BUILD) --prefix $(or $(PREFIX),/usr/local)

clean:
	rm -rf $(BUILD)

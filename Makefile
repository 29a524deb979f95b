# Splicewright: `make run` starts the editor, `make test` runs every suite.
BUILD ?= build
SHELL_BUILD := $(BUILD)/shell
JOBS ?= $(shell nproc)

.PHONY: all setup build page shell run test test-page test-shell test-browser test-e2e test-service install clean

all: build

setup:
	./scripts/setup

page: setup
	npx vite build

shell: page
	cmake -S shell -B $(SHELL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(SHELL_BUILD) -j $(JOBS)

build: shell

run: build
	$(SHELL_BUILD)/splicewright

install: build
	./scripts/install-desktop-entry $(abspath $(SHELL_BUILD))/splicewright

test: build
	./scripts/test

clean:
	rm -rf $(BUILD) web/dist

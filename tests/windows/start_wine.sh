#!/bin/sh
# Starts wine for the tests of the Windows build: a server that stays until the tests
# stop it, and a prefix made or brought up to date, with wine's own background programs
# already running. Tests that start them would leave them holding the tests' pipes.
# Usage: start_wine.sh WINESERVER WINEBOOT LOG
set -eu
mkdir -p "$WINEPREFIX"
"$1" --persistent </dev/null >"$3" 2>&1
"$2" --init </dev/null >>"$3" 2>&1

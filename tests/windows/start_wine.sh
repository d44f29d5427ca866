#!/bin/sh
# Starts wine for the tests of the Windows build: a server of its own that stays until
# the tests stop it, and a prefix made or brought up to date, with wine's own background
# programs already running. Tests that started them would leave them holding the tests'
# pipes, and a server still going down from an earlier run would fail the first tests.
# Usage: start_wine.sh WINESERVER WINEBOOT LOG
set -eu
mkdir -p "$WINEPREFIX"
"$1" --kill </dev/null >"$3" 2>&1 || true
"$1" --wait </dev/null >>"$3" 2>&1
"$1" --persistent </dev/null >>"$3" 2>&1
"$2" --init </dev/null >>"$3" 2>&1

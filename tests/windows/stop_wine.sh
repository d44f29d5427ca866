#!/bin/sh
# Stops the server of the tests' wine prefix and waits until it and wine's background
# programs are gone. Usage: stop_wine.sh WINESERVER
set -eu
"$1" --kill || true
"$1" --wait

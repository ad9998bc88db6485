#!/bin/sh
# run_fuzzer.sh FUZZER SEED_DIR SCRATCH_DIR: a few seconds of fuzzing from the
# seeds; new inputs and crash artifacts go to the scratch folder only.
set -eu
mkdir -p "$3"
exec "$1" -max_total_time=5 -max_len=4096 -timeout=10 -artifact_prefix="$3/" "$3" "$2"

#!/usr/bin/env bash
# Runs the cases of a test program that need file permissions to bind: as it is for a user who is
# not root, and through runuser as an unprivileged user (CODEGEN_UNPRIVILEGED_USER, default
# nobody) for root, who reads and writes whatever the permissions say. Where that is not possible,
# or a case skipped, it says why and exits 77, which ctest reports as skipped (and
# scripts/test.sh in its last line).
#
# Usage: run-unprivileged.sh PROGRAM FUNCTION[:ROW]...
set -uo pipefail
program=${1:?usage: run-unprivileged.sh PROGRAM FUNCTION[:ROW]...}
shift
run=("$program" "$@")
if [[ $(id -u) -eq 0 ]]; then
    user=${CODEGEN_UNPRIVILEGED_USER:-nobody}
    if ! command -v runuser >/dev/null 2>&1; then
        echo "SKIPPED: run as root, and no runuser to run the permission cases as $user"
        exit 77
    fi
    if ! uid=$(id -u "$user" 2>/dev/null) || [[ $uid -eq 0 ]]; then
        echo "SKIPPED: run as root, and no unprivileged user '$user' (CODEGEN_UNPRIVILEGED_USER)"
        exit 77
    fi
    if ! runuser -u "$user" -- test -x "$program"; then
        echo "SKIPPED: run as root, and $user can not run $program (a directory on its path is closed)"
        exit 77
    fi
    run=(runuser -u "$user" -- "${run[@]}")
fi
out=$("${run[@]}" 2>&1)
rc=$?
echo "$out"
[[ $rc -eq 0 ]] || exit $rc
# QTest's summary: "Totals: N passed, M failed, K skipped, ...".
if ! grep -qE '^Totals: [1-9][0-9]* passed, 0 failed, 0 skipped' <<<"$out"; then
    echo "SKIPPED: not every permission case ran"
    exit 77
fi

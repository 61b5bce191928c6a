# Shared by run-example.sh and test.sh: the packages a fresh Debian/Ubuntu machine needs, and the
# build steps. Sourced, not run.

# Build tools, Qt 6 (Core, Xml, Test; Sql with its PostgreSQL driver for the example generator's
# round trip), PostgreSQL 15 for the database tests, clang with its runtime libraries for the fuzz
# target, xmllint for the schema test, clang-format for the format check, git to list the sources,
# Python 3 for the layout check and the Python generator, python3-jsonschema and graphviz (dot) for
# the model document's tests.
CODEGEN_PACKAGES=(cmake g++ make qt6-base-dev libqt6sql6-psql postgresql clang libclang-rt-14-dev
                  libxml2-utils clang-format git python3 python3-jsonschema graphviz
                  libpg-query-dev)
CODEGEN_JOBS=${CODEGEN_JOBS:-8}
# Options of the normal build in build/. run-example.sh and test.sh configure it alike, so that
# the tests reuse what the example built instead of compiling everything again.
CODEGEN_BUILD_OPTIONS=(-DCODEGEN_WERROR=ON)

codegen_log() {
    printf '%s: %s\n' "$(basename "$0")" "$*" >&2
}

# Installs through apt-get only the packages that dpkg does not list as installed.
codegen_ensure_packages() {
    if ! command -v dpkg >/dev/null 2>&1; then
        codegen_log "no dpkg on this machine; install ${CODEGEN_PACKAGES[*]} yourself"
        return 0
    fi
    local missing=() pkg
    for pkg in "${CODEGEN_PACKAGES[@]}"; do
        if ! dpkg -s "$pkg" 2>/dev/null | grep -q '^Status: install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    codegen_log "installing ${missing[*]}"
    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            codegen_log "not root and no sudo: install ${missing[*]} first"
            return 1
        fi
        as_root=(sudo)
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# codegen_build <build dir> [cmake options...]
codegen_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@"
    cmake --build "$dir" -j "$CODEGEN_JOBS"
}

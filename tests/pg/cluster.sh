# Sourced by the PostgreSQL tests: a throwaway PostgreSQL 15 cluster in a temporary directory,
# listening on a Unix socket there only, stopped and removed whatever happens (EXIT trap). A server
# that can not be started fails the test: nothing is skipped.
#
# pg_cluster_init WORK_PREFIX  makes $work and $cluster, checks the binaries, installs the trap
# pg_cluster_start             initdb and start; afterwards "$psql_bin" -h "$cluster" reaches it
# PG_BINDIR selects the server binaries (default /usr/lib/postgresql/15/bin).

pg_bindir=${PG_BINDIR:-/usr/lib/postgresql/15/bin}

die() { echo "ERROR: $*" >&2; exit 1; }

# PostgreSQL refuses to run as root: the server side then runs as the postgres user.
as_server_user() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

pg_cluster_cleanup() {
    local rc=$?
    if [[ $server_started -eq 1 ]]; then
        as_server_user "$pg_bindir/pg_ctl" -D "$cluster/data" -m immediate -w -t 30 stop \
            >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
    exit $rc
}

pg_cluster_init() { # work directory prefix
    local tool version
    for tool in initdb pg_ctl; do
        [[ -x $pg_bindir/$tool ]] || die "$pg_bindir/$tool not found (set PG_BINDIR)"
    done
    psql_bin=$pg_bindir/psql
    [[ -x $psql_bin ]] || psql_bin=$(command -v psql) || die "psql not found"
    version=$("$pg_bindir/initdb" --version)
    [[ $version == *" 15."* ]] || die "PostgreSQL 15 expected, $pg_bindir/initdb is: $version"

    # Short path: the socket's path must stay below the 107 bytes a Unix socket name may have.
    work=$(mktemp -d "/tmp/$1.XXXXXX")
    cluster=$work/pg
    server_started=0
    trap pg_cluster_cleanup EXIT
    trap 'exit 130' INT TERM
}

pg_cluster_start() {
    mkdir "$cluster"
    if [[ $(id -u) -eq 0 ]]; then
        chmod 711 "$work"
        chown postgres: "$cluster"
    fi
    as_server_user "$pg_bindir/initdb" -D "$cluster/data" -U postgres -A trust -E UTF8 \
        --locale=C -N >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log" >&2; die "initdb failed"; }
    server_started=1
    if ! as_server_user "$pg_bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$cluster' -c fsync=off" \
        start >/dev/null; then
        cat "$cluster/server.log" >&2 || true
        die "the PostgreSQL server could not be started"
    fi
}

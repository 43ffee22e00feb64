# Shared helpers for the project's scripts; sourced, not run.
# shellcheck shell=bash

PAWDESK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building and running the program needs (scripts/install); the scripts that test and demonstrate
# it need the rest as well.
PAWDESK_PROGRAM_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libmariadb-dev libcurl4-openssl-dev libsodium-dev fonts-wine librsvg2-bin
    libgraphviz-dev qtkeychain-qt6-dev
)
PAWDESK_PACKAGES=(
    "${PAWDESK_PROGRAM_PACKAGES[@]}"
    mariadb-server mariadb-client curl minisign openssl
    python3 xvfb xauth
    dbus at-spi2-core python3-pyatspi gnome-keyring
    desktop-file-utils appstream appstream-compose groff-base clang-format
    galera-4 graphviz
    dpkg-dev file lintian ccache
)

# Installs PAWDESK_PACKAGES and the packages named, as far as they are missing.
pawdesk_install() {
    pawdesk_install_only "${PAWDESK_PACKAGES[@]}" "$@"
}

# Installs only the packages named that are missing; apt-get update runs once, and only then.
pawdesk_install_only() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# pawdesk_build DIR BUILD_TYPE [cmake args...]; PAWDESK_TARGETS names the targets (default: all).
pawdesk_build() {
    local dir=$1 type=$2
    shift 2
    # ccache, where present, lets another checkout (a worktree) reuse what this one compiled: paths are
    # taken relative to the checkout, and the build folder's own path is left out of the hash.
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        export CCACHE_BASEDIR="$PAWDESK_ROOT" CCACHE_NOHASHDIR=1
    fi
    cmake -S "$PAWDESK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@" >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$dir" ${PAWDESK_TARGETS:+--target $PAWDESK_TARGETS}
}

# pawdesk_db_start DATADIR ADDRESS PASSWORD
# Starts a private server on ADDRESS:3306 with its own data folder and socket; it reads no
# system option file, so a server already running on the machine is left alone.
# PAWDESK_DB_BUFFER_POOL sets the InnoDB buffer pool (default 512M). PAWDESK_DB_TLS_DIR names a
# folder made by pawdesk_make_certs; the server then offers TLS with its certificate.
pawdesk_db_start() {
    local datadir=$1 addr=$2 password=$3
    local tls=()
    if [ -n "${PAWDESK_DB_TLS_DIR:-}" ]; then
        tls=(--ssl-ca="$PAWDESK_DB_TLS_DIR/ca.pem" --ssl-cert="$PAWDESK_DB_TLS_DIR/server.pem"
            --ssl-key="$PAWDESK_DB_TLS_DIR/server-key.pem")
    fi
    mkdir -p "$datadir"
    local fresh=0
    if [ ! -d "$datadir/mysql" ]; then
        fresh=1
        mariadb-install-db --no-defaults --datadir="$datadir" --tmpdir="$datadir" --user="$(id -un)" \
            --auth-root-authentication-method=socket --skip-test-db >"$datadir.install.log" 2>&1 || {
            cat "$datadir.install.log" >&2
            return 1
        }
    fi
    PAWDESK_DB_SOCKET="$datadir/mysqld.sock"
    PAWDESK_DB_PIDFILE="$datadir/mysqld.pid"
    # Each server keeps its temporary tables in its own folder: servers of other checkouts, started at the
    # same moment, may otherwise pick the same temporary names in /tmp.
    mariadbd --no-defaults --datadir="$datadir" --tmpdir="$datadir" --user="$(id -un)" \
        --bind-address="$addr" --port=3306 --socket="$PAWDESK_DB_SOCKET" --pid-file="$PAWDESK_DB_PIDFILE" \
        --skip-name-resolve --character-set-server=utf8mb4 --collation-server=utf8mb4_czech_ci \
        --innodb-buffer-pool-size="${PAWDESK_DB_BUFFER_POOL:-512M}" --log-error="$datadir/error.log" "${tls[@]}" &
    PAWDESK_DB_PID=$!
    local i
    for i in $(seq 1 120); do
        if mariadb-admin --no-defaults --socket="$PAWDESK_DB_SOCKET" -uroot ping >/dev/null 2>&1; then
            break
        fi
        if ! kill -0 "$PAWDESK_DB_PID" 2>/dev/null; then
            echo "The database server did not start:" >&2
            tail -n 20 "$datadir/error.log" >&2
            return 1
        fi
        sleep 0.5
    done
    pawdesk_schema "$password"
    PAWDESK_DB_FRESH=$fresh
}

# pawdesk_schema PASSWORD: the database, its user and the table, on the server at PAWDESK_DB_SOCKET.
pawdesk_schema() {
    local password=$1
    pawdesk_sql <<SQL
CREATE DATABASE IF NOT EXISTS pawdesk CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci;
CREATE USER IF NOT EXISTS 'pawdesk'@'%' IDENTIFIED BY '$password';
ALTER USER 'pawdesk'@'%' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON pawdesk.* TO 'pawdesk'@'%';
SQL
    pawdesk_sql pawdesk <"$PAWDESK_ROOT/resources/schema.sql"
}

# pawdesk_galera_start WORKDIR PASSWORD ADDRESS1 ADDRESS2 ADDRESS3
# Starts a three-node Galera cluster of private servers, one on each loopback address (port 3306,
# group communication 4567, incremental transfer 4568). The first node founds the cluster and gets
# the database, the user and the table as pawdesk_db_start makes them; it is then stopped, and each
# node starts from a copy of its data folder, so that the others join with the same state and need
# no state transfer. Each node has its own data folder and socket. Sets PAWDESK_GALERA_PIDS.
pawdesk_galera_start() {
    local work=$1 password=$2
    shift 2
    local addrs=("$@") members i
    members=$(IFS=,; echo "${addrs[*]}")
    PAWDESK_GALERA_PIDS=()
    rm -rf "$work/node0"
    mkdir -p "$work/node0"
    mariadb-install-db --no-defaults --datadir="$work/node0" --tmpdir="$work/node0" --user="$(id -un)" \
        --auth-root-authentication-method=socket --skip-test-db >"$work/node0.install.log" 2>&1 || {
        cat "$work/node0.install.log" >&2
        return 1
    }
    pawdesk_galera_node "$work/node0" "${addrs[0]}" "$members" --wsrep-new-cluster || return 1
    PAWDESK_DB_SOCKET="$work/node0/mysqld.sock" pawdesk_schema "$password"
    # The cluster's position, which every copy starts from.
    local status uuid seqno
    status=$(mariadb --no-defaults --socket="$work/node0/mysqld.sock" -uroot -N \
        -e "show status where variable_name in ('wsrep_cluster_state_uuid', 'wsrep_last_committed')")
    uuid=$(awk '$1 == "wsrep_cluster_state_uuid" {print $2}' <<<"$status")
    seqno=$(awk '$1 == "wsrep_last_committed" {print $2}' <<<"$status")
    pawdesk_galera_stop
    for i in "${!addrs[@]}"; do
        if [ "$i" -ne 0 ]; then
            rm -rf "$work/node$i"
            cp -a "$work/node0" "$work/node$i"
            rm -f "$work/node$i"/{gvwstate.dat,galera.cache,mysqld.pid,mysqld.sock,error.log}
            # The transfer of the last few changes runs an rsync daemon, which as root writes as nobody.
            chmod -R a+rwX "$work/node$i"
        fi
        printf '# GALERA saved state\nversion: 2.1\nuuid:    %s\nseqno:   %s\nsafe_to_bootstrap: %d\n' \
            "$uuid" "$seqno" $((i == 0)) >"$work/node$i/grastate.dat"
    done
    for i in "${!addrs[@]}"; do
        local first=()
        [ "$i" -eq 0 ] && first=(--wsrep-new-cluster)
        pawdesk_galera_node "$work/node$i" "${addrs[$i]}" "$members" "${first[@]}" || return 1
    done
}

# pawdesk_galera_node DATADIR ADDRESS MEMBERS [options]: starts one node and waits until it is synced.
# A conflict between nodes reaches the client as an error instead of being retried inside the server,
# as the program must handle it; the test user may create triggers although changes are logged.
pawdesk_galera_node() {
    local dir=$1 addr=$2 members=$3
    shift 3
    mariadbd --no-defaults --datadir="$dir" --tmpdir="$dir" --user="$(id -un)" \
        --bind-address="$addr" --port=3306 --socket="$dir/mysqld.sock" --pid-file="$dir/mysqld.pid" \
        --skip-name-resolve --character-set-server=utf8mb4 --collation-server=utf8mb4_czech_ci \
        --innodb-buffer-pool-size=128M --log-error="$dir/error.log" \
        --binlog-format=ROW --innodb-autoinc-lock-mode=2 --wsrep-on=ON \
        --wsrep-provider=/usr/lib/galera/libgalera_smm.so --wsrep-cluster-name=pawdesk --wsrep-retry-autocommit=0 \
        --log-bin-trust-function-creators=1 \
        --wsrep-cluster-address="gcomm://$members" --wsrep-node-address="$addr" \
        --wsrep-provider-options="gmcast.listen_addr=tcp://$addr:4567;ist.recv_addr=$addr:4568" "$@" &
    local pid=$!
    PAWDESK_GALERA_PIDS+=("$pid")
    local state= _
    for _ in $(seq 1 240); do
        state=$(mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot -N \
            -e "show status like 'wsrep_local_state_comment'" 2>/dev/null | cut -f2)
        [ "$state" = Synced ] && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "Galera node $addr did not start:" >&2
            tail -n 20 "$dir/error.log" >&2
            return 1
        fi
        sleep 0.5
    done
    echo "Galera node $addr did not join the cluster" >&2
    return 1
}

pawdesk_galera_stop() {
    local pid
    for pid in "${PAWDESK_GALERA_PIDS[@]:-}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    for pid in "${PAWDESK_GALERA_PIDS[@]:-}"; do
        [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
    done
    PAWDESK_GALERA_PIDS=()
}

# pawdesk_make_certs DIR ADDRESS
# Makes a CA (ca.pem) and a server certificate for ADDRESS signed by it (server.pem, server-key.pem).
pawdesk_make_certs() {
    local dir=$1 addr=$2
    mkdir -p "$dir"
    (
        cd "$dir"
        umask 077
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca-key.pem \
            -out ca.pem -days 2 -subj "/CN=pawdesk test CA" 2>/dev/null
        openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server-key.pem \
            -out server.csr -subj "/CN=pawdesk test server" 2>/dev/null
        printf 'subjectAltName=IP:%s\nbasicConstraints=CA:FALSE\n' "$addr" >server.ext
        openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 2 \
            -extfile server.ext -out server.pem 2>/dev/null
    )
}

# Runs SQL from standard input as the server's administrator, over the private socket.
pawdesk_sql() {
    mariadb --no-defaults --socket="$PAWDESK_DB_SOCKET" -uroot "$@"
}

pawdesk_db_stop() {
    [ -n "${PAWDESK_DB_PID:-}" ] || return 0
    if kill -0 "$PAWDESK_DB_PID" 2>/dev/null; then
        kill "$PAWDESK_DB_PID" 2>/dev/null || true
        local i
        for i in $(seq 1 60); do
            kill -0 "$PAWDESK_DB_PID" 2>/dev/null || break
            sleep 0.5
        done
        kill -9 "$PAWDESK_DB_PID" 2>/dev/null || true
    fi
    wait "$PAWDESK_DB_PID" 2>/dev/null || true
    PAWDESK_DB_PID=
}

pawdesk_random_password() {
    head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20
}

# pawdesk_write_config FILE ADDRESS PASSWORD [extra lines for [Update]]
pawdesk_write_config() {
    local file=$1 addr=$2 password=$3
    shift 3
    (
        umask 077
        {
            printf '[Connection]\nServer=%s\nDatabase=pawdesk\nUser_Name=pawdesk\nPassword=%s\n\n[Update]\n' "$addr" "$password"
            printf '%s\n' "$@"
        } >"$file"
    )
    chmod 600 "$file"
}

# Brings the menu's and the icon theme's caches under PREFIX up to date, where their tools exist.
pawdesk_refresh_desktop_caches() {
    local prefix=$1
    if command -v update-desktop-database >/dev/null && [ -d "$prefix/share/applications" ]; then
        update-desktop-database -q "$prefix/share/applications" || true
    fi
    # -t: a per-user icon folder has no theme index of its own.
    if command -v gtk-update-icon-cache >/dev/null && [ -d "$prefix/share/icons/hicolor" ]; then
        gtk-update-icon-cache -q -t -f "$prefix/share/icons/hicolor" || true
    fi
}

# The same for the caches that exist, so that none is made where there was none.
pawdesk_refresh_existing_desktop_caches() {
    local prefix=$1
    if command -v update-desktop-database >/dev/null && [ -f "$prefix/share/applications/mimeinfo.cache" ]; then
        update-desktop-database -q "$prefix/share/applications" || true
    fi
    if command -v gtk-update-icon-cache >/dev/null && [ -f "$prefix/share/icons/hicolor/icon-theme.cache" ]; then
        gtk-update-icon-cache -q -t -f "$prefix/share/icons/hicolor" || true
    fi
}

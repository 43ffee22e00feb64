# Shared helpers for the project's scripts; sourced, not run.
# shellcheck shell=bash

PAWDESK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building and running the program needs (scripts/install); the scripts that test and demonstrate
# it need the rest as well.
PAWDESK_PROGRAM_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libmariadb-dev libcurl4-openssl-dev libsodium-dev fonts-wine
)
PAWDESK_PACKAGES=(
    "${PAWDESK_PROGRAM_PACKAGES[@]}"
    mariadb-server mariadb-client curl minisign openssl
    python3 xvfb xauth
    desktop-file-utils appstream appstream-compose groff-base clang-format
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
    cmake -S "$PAWDESK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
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
        mariadb-install-db --no-defaults --datadir="$datadir" --user="$(id -un)" \
            --auth-root-authentication-method=socket --skip-test-db >"$datadir.install.log" 2>&1 || {
            cat "$datadir.install.log" >&2
            return 1
        }
    fi
    PAWDESK_DB_SOCKET="$datadir/mysqld.sock"
    PAWDESK_DB_PIDFILE="$datadir/mysqld.pid"
    mariadbd --no-defaults --datadir="$datadir" --user="$(id -un)" \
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
    pawdesk_sql <<SQL
CREATE DATABASE IF NOT EXISTS pawdesk CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci;
CREATE USER IF NOT EXISTS 'pawdesk'@'%' IDENTIFIED BY '$password';
ALTER USER 'pawdesk'@'%' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON pawdesk.* TO 'pawdesk'@'%';
CREATE TABLE IF NOT EXISTS pawdesk.hlavni (
    id INT AUTO_INCREMENT PRIMARY KEY,
    ZVIRE VARCHAR(50),
    OTAZKA TEXT,
    ANO INT,
    NE INT,
    NEVIM INT,
    VOLATLEKARE CHAR(1)
);
SQL
    PAWDESK_DB_FRESH=$fresh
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

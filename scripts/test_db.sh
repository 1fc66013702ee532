#!/usr/bin/env bash
# Starts a private MariaDB server for the tests: a temporary data folder, 127.0.0.1 only, port
# 3307 when free (else a free port found by the kernel). Sourced by test.sh, which stops it on exit.
# Exports KETRIN_TEST_DB_HOST, _PORT, _USER and _PASSWORD for the tests.

KETRIN_TEST_DB_USER=${KETRIN_TEST_DB_USER:-ketrin_test}
KETRIN_TEST_DB_PASSWORD=${KETRIN_TEST_DB_PASSWORD:-ketrin-test-pw}

# The server's programs, wherever the PATH leads: Debian installs mariadbd and mariadb-install-db
# in /usr/sbin, which a plain user's PATH lacks.
ketrin_db_program() {
  local found
  found=$(PATH="$PATH:/usr/sbin:/usr/local/sbin:/sbin" command -v "$1") || {
    echo "test_db.sh: $1 not found (install mariadb-server: sudo bash scripts/setup.sh)" >&2
    return 1
  }
  printf '%s\n' "$found"
}

port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A free port of 127.0.0.1 that the kernel picks.
picked_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Starts the server on a free port (3307 when free, else one the kernel picks) and waits (at most
# 20 s) until it answers on its socket. A port found free can be taken by another process before
# the server binds it (other servers start on a shared machine): the server then ends at once, and
# it is started again on a port the kernel picks, a few times at most.
start_server() {
  local server=$1 admin=$2 attempt i
  shift 2
  for attempt in 1 2 3 4 5; do
    if [ "$attempt" -eq 1 ] && port_free 3307; then
      KETRIN_DB_PORT=3307
    else
      KETRIN_DB_PORT=$(picked_port)
    fi
    "$server" --no-defaults --datadir="$KETRIN_DB_DIR/data" "$@" \
      --bind-address=127.0.0.1 --port="$KETRIN_DB_PORT" --socket="$KETRIN_DB_DIR/sock" \
      --pid-file="$KETRIN_DB_DIR/pid" --skip-log-bin --character-set-server=utf8mb4 \
      --max-connections=1000 --innodb-buffer-pool-size=64M --tmpdir="$KETRIN_DB_DIR/tmp" \
      >"$KETRIN_DB_DIR/server.log" 2>&1 &
    KETRIN_DB_PID=$!
    for i in $(seq 1 100); do
      if mariadb --no-defaults -S "$KETRIN_DB_DIR/sock" -u "$admin" -e 'SELECT 1' >/dev/null 2>&1; then
        return 0
      fi
      kill -0 "$KETRIN_DB_PID" 2>/dev/null || break
      sleep 0.2
    done
    # Still starting after the wait: the next step's statement tells whether it answers.
    kill -0 "$KETRIN_DB_PID" 2>/dev/null && return 0
    if ! grep -q "Got error: 98" "$KETRIN_DB_DIR/server.log"; then
      cat "$KETRIN_DB_DIR/server.log"
      return 1
    fi
    wait "$KETRIN_DB_PID" 2>/dev/null || true
    echo "test database: port $KETRIN_DB_PORT was taken before the server bound it; another port" >&2
  done
  cat "$KETRIN_DB_DIR/server.log"
  return 1
}

ketrin_db_start() {
  KETRIN_DB_DIR=$(mktemp -d /tmp/ketrin_db.XXXXXX)
  # Its temporary tables in a folder of its own, not among other servers' in /tmp.
  mkdir -m 700 "$KETRIN_DB_DIR/tmp"
  # As root the server runs as root; as anyone else it runs as that user, whose own socket
  # login the install creates beside root's.
  local admin run_as=() install_db server
  install_db=$(ketrin_db_program mariadb-install-db) || return 1
  server=$(ketrin_db_program mariadbd) || return 1
  admin=$(id -un)
  [ "$(id -u)" -eq 0 ] && run_as=(--user=root)
  "$install_db" --no-defaults --datadir="$KETRIN_DB_DIR/data" "${run_as[@]}" \
    --auth-root-authentication-method=socket --skip-test-db --force --tmpdir="$KETRIN_DB_DIR/tmp" \
    >"$KETRIN_DB_DIR/install.log" 2>&1 || {
      cat "$KETRIN_DB_DIR/install.log"; return 1; }
  # Every service the tests start holds its main connection, its workers' and the saver's
  # further writers (about 26), and the tests run side by side: the server's default of 151
  # connections runs out on a busy machine.
  start_server "$server" "$admin" "${run_as[@]}" || return 1
  local port=$KETRIN_DB_PORT
  mariadb --no-defaults -S "$KETRIN_DB_DIR/sock" -u "$admin" <<SQL || { cat "$KETRIN_DB_DIR/server.log"; return 1; }
CREATE USER '$KETRIN_TEST_DB_USER'@'127.0.0.1' IDENTIFIED BY '$KETRIN_TEST_DB_PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO '$KETRIN_TEST_DB_USER'@'127.0.0.1';
SQL
  export KETRIN_TEST_DB_HOST=127.0.0.1 KETRIN_TEST_DB_PORT=$port
  export KETRIN_TEST_DB_USER KETRIN_TEST_DB_PASSWORD
  echo "Test database on 127.0.0.1:$port (folder $KETRIN_DB_DIR, server pid $KETRIN_DB_PID)"
}

ketrin_db_stop() {
  if [ -n "${KETRIN_DB_PID:-}" ]; then
    kill "$KETRIN_DB_PID" 2>/dev/null || true
    wait "$KETRIN_DB_PID" 2>/dev/null || true
    KETRIN_DB_PID=
  fi
  if [ -n "${KETRIN_DB_DIR:-}" ]; then
    rm -rf "$KETRIN_DB_DIR"
    KETRIN_DB_DIR=
  fi
}

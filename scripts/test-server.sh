#!/usr/bin/env bash
# A throwaway PostgreSQL 15 cluster for the tests.
#
#   eval "$(scripts/test-server.sh start)"   # prints the export lines below
#   scripts/test-server.sh stop [FOLDER]      # FOLDER defaults to $HALVENOR_TEST_PG_DIR
#
# start makes a temporary folder holding the cluster and its Unix socket (no TCP), starts the
# server on port $HALVENOR_TEST_PG_PORT (default 55432; the socket lives in the private folder,
# so two clusters never meet), creates the login role hv_admin (superuser, no password: only the
# folder's owner can reach the socket) and prints
#   export HALVENOR_TEST_PG='host=<folder> port=<port> dbname=postgres user=hv_admin'
#   export HALVENOR_TEST_PG_DIR='<folder>'
#   export HALVENOR_TEST_PG_PASSWORD='<random>'  (of the role hv_password, which must give it)
# As root the cluster runs as the postgres user (initdb refuses root); otherwise as the caller.
# stop stops the server and removes the folder.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
role=hv_admin

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

start() {
  local port="${HALVENOR_TEST_PG_PORT:-55432}"
  local dir
  if [ "$(id -u)" -eq 0 ]; then
    # The postgres user must reach the folder: under /tmp, not a caller's private TMPDIR.
    dir="$(mktemp -d /tmp/halvenor-pg.XXXXXX)"
    chown postgres: "$dir"
  else
    dir="$(mktemp -d "${TMPDIR:-/tmp}/halvenor-pg.XXXXXX")"
  fi
  chmod 0700 "$dir"
  if ! as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    rm -rf "$dir"
    return 1
  fi
  local options="-c listen_addresses='' -c unix_socket_directories='$dir' -p $port"
  options+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200"
  if ! as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -o "$options" -w -t 60 start >/dev/null; then
    cat "$dir/server.log" >&2 || true
    rm -rf "$dir"
    return 1
  fi
  if ! as_owner "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d postgres \
         -c "CREATE ROLE $role LOGIN SUPERUSER" >/dev/null; then
    stop "$dir"
    return 1
  fi
  # A second role that must give a password (the login's password question is tested with it): a
  # fresh random one for each cluster.
  local secret
  secret="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
  if ! as_owner "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d postgres \
         -c "CREATE ROLE hv_password LOGIN SUPERUSER PASSWORD '$secret'" >/dev/null; then
    stop "$dir"
    return 1
  fi
  as_owner sh -c "printf 'local all hv_password scram-sha-256\n' | cat - '$dir/data/pg_hba.conf' > '$dir/data/pg_hba.new' && mv '$dir/data/pg_hba.new' '$dir/data/pg_hba.conf'"
  as_owner "$bin/pg_ctl" -D "$dir/data" reload >/dev/null
  echo "export HALVENOR_TEST_PG='host=$dir port=$port dbname=postgres user=$role'"
  echo "export HALVENOR_TEST_PG_PASSWORD='$secret'"
  echo "export HALVENOR_TEST_PG_DIR='$dir'"
}

stop() {
  local dir="${1:-${HALVENOR_TEST_PG_DIR:-}}"
  # Only a folder this script made.
  case "$dir" in
    */halvenor-pg.*) ;;
    *) echo "test-server.sh: no cluster folder given" >&2; return 2 ;;
  esac
  [ -d "$dir" ] || return 0
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  *) echo "用法: test-server.sh start | stop [FOLDER]" >&2; exit 2 ;;
esac

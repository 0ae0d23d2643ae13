# Waiting for an outcome in the test scripts; sourced, not run.
#
#   wait_for SECONDS COMMAND [ARGS...]
#
# Tries COMMAND every 0.2 s until it succeeds, for at most SECONDS by the
# clock: a slow try takes from the same time, so the bound holds on a busy
# machine too. Returns 0 once COMMAND succeeded, 1 when the time is up (the
# caller says what it waited for). Each try must end by itself: give network
# clients their own time limit (curl --max-time) and wrap anything that may
# block in timeout.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  while :; do
    if "$@"; then return 0; fi
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

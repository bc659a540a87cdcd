#!/usr/bin/env bash
# The game end to end under Wine on its X screen: real key presses sent to its window with xdotool,
# the X screen read back with import, its files and log looked at afterwards. Each case runs the
# game in a fresh folder holding the executable and its data.
#   game_e2e.sh NOLVY_EXE [CASE...]      cases: escape title_close ready_close full_game (default: all)
# NOLVY_XVFB_DISPLAY names the X screen (as for tools/wine-run.sh); REPLAY_CHECK, when set, is the
# host replay checker that plays a saved replay back on the rules engine.
set -uo pipefail

EXE=$(realpath "$1")
shift
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export DISPLAY=${NOLVY_XVFB_DISPLAY:-:97}
CASES=("$@")
[ ${#CASES[@]} -gt 0 ] || CASES=(escape title_close ready_close full_game)
for tool in xdotool import iconv; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

FAILS=0
fail() { echo "FAIL [$CASE]: $*"; FAILS=$((FAILS + 1)); }
pass() { echo "ok   [$CASE]: $*"; }

# A fresh folder with the game and its data; the game runs there in the background.
start_game() {
  WORK=$(mktemp -d /tmp/nolvy_e2e.XXXXXX)
  cp "$EXE" "$WORK/nolvy.exe"
  for d in graphic se bgm demo; do cp -r "$(dirname "$EXE")/$d" "$WORK/"; done
  mkdir -p "$WORK/replay"
  (cd "$WORK" && "$ROOT/tools/wine-run.sh" ./nolvy.exe >game.out 2>&1; echo $? >"$WORK/exit_code") &
  WIN=""
  for _ in $(seq 120); do
    WIN=$(xdotool search --name '^Nolvy$' 2>/dev/null | head -1)
    [ -n "$WIN" ] && break
    sleep 0.5
  done
  [ -n "$WIN" ] || { fail "the game's window did not appear"; return 1; }
  # The title loop runs once the high-score table was read or written (start-up takes seconds
  # under Wine) and the music was started; a few seconds more show its first frames.
  for _ in $(seq 120); do
    [ -f "$WORK/hiscore.his" ] && break
    sleep 0.5
  done
  sleep 3
  xdotool windowfocus "$WIN" mousemove --window "$WIN" 40 40 2>/dev/null
  sleep 0.5
  return 0
}

press() {
  xdotool keydown "$1" 2>/dev/null
  sleep 0.12
  xdotool keyup "$1" 2>/dev/null
  sleep 0.25
}

# Waits up to $1 seconds for the game to end; 0 when it did.
wait_end() {
  for _ in $(seq $(($1 * 4))); do
    [ -f "$WORK/exit_code" ] && return 0
    sleep 0.25
  done
  return 1
}

log_text() { iconv -f CP932 -t UTF-8 "$WORK/Log.txt" 2>/dev/null; }

# The log of a clean end: the window's end, COM's end and an empty dump of tracked memory.
expect_complete_log() {
  local log
  log=$(log_text)
  if grep -q "ソフトを終了する準備が整いました" <<<"$log" && grep -q "ＣＯＭを終了... 完了" <<<"$log" &&
    grep -q "Alloc num:0" <<<"$log"; then
    pass "the log is complete and no tracked memory is left"
  else
    fail "the log is not complete: $(tail -3 <<<"$log" | tr '\n' '|')"
  fi
}

expect_exit_code_0() {
  local code
  code=$(cat "$WORK/exit_code")
  [ "$code" = 0 ] && pass "exit code 0" || fail "exit code $code"
}

screenshot() { import -window root -depth 8 "$WORK/$1.png" 2>/dev/null; }

# Rows of "hiscore.his" as "row score year month day max_chain".
hiscore_rows() {
  python3 - "$WORK/hiscore.his" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
for r in range(6):
    e = data[56 * r:56 * r + 56]
    valid, score, y, mo, d, h, mi, s, chain = struct.unpack_from('<9i', e, 0)
    rate = struct.unpack_from('<d', e, 40)[0]
    print(r, score, y, mo, d, chain, '%.1f' % rate)
PY
}

case_escape() {
  start_game || return
  screenshot title
  [ -f "$WORK/hiscore.his" ] && [ "$(stat -c %s "$WORK/hiscore.his")" = 336 ] &&
    pass "the default high-score table was written at start-up" || fail "no 336-byte hiscore.his"
  press Escape
  if wait_end 10; then pass "Esc ended the program"; else fail "the program did not end on Esc"; return; fi
  expect_exit_code_0
  expect_complete_log
}

# Closes the window as its close box does (Alt+F4) and expects a clean end within $1 seconds.
close_and_expect_clean_end() {
  xdotool keydown alt keydown F4 2>/dev/null
  sleep 0.12
  xdotool keyup F4 keyup alt 2>/dev/null
  if wait_end "$1"; then pass "closing the window ended the program"; else fail "the program did not end"; return 1; fi
  expect_exit_code_0
  expect_complete_log
}

case_title_close() {
  start_game || return
  close_and_expect_clean_end 20
}

case_ready_close() {
  start_game || return
  press Return  # "ゲームスタート"
  sleep 1.5
  screenshot ready
  # The READY count pumps no messages: the close request waits for the first frame of play, some
  # seconds later.
  local t0=$SECONDS
  close_and_expect_clean_end 20 || return
  [ $((SECONDS - t0)) -ge 3 ] && pass "the close waited for the end of READY" || fail "the program ended during READY"
  # No game was played: the table holds the defaults only.
  local top
  top=$(hiscore_rows | awk '$1 == 1 {print $2}')
  [ "$top" = 1000 ] && pass "no result entered the table" || fail "row 1 holds $top"
}

case_full_game() {
  start_game || return
  press Return
  sleep 1
  press Return  # nothing during READY, should the first press have come before the title's first frame
  # Drops into both arms until the game is over; decide now and then ends TIME UP (it does nothing
  # during play). The high-score table is written as the HI-SCORE view opens. The play is counted in
  # frames, so a slow machine makes it last longer.
  local before t0=$SECONDS n=0
  before=$(stat -c %Y "$WORK/hiscore.his")
  while [ "$(stat -c %Y "$WORK/hiscore.his")" = "$before" ] && [ $((SECONDS - t0)) -lt 900 ]; do
    press Left
    press Right
    n=$((n + 1))
    if [ $((n % 8)) = 0 ]; then
      [ $((SECONDS - t0)) -gt 125 ] && screenshot time_up
      press Return
    fi
  done
  [ "$(stat -c %Y "$WORK/hiscore.his")" != "$before" ] || { fail "the game did not reach the HI-SCORE view"; return; }
  pass "the game reached the HI-SCORE view after $((SECONDS - t0)) s"
  sleep 1
  screenshot hiscore
  press Return  # HI-SCORE -> save dialog
  sleep 1
  screenshot dialog
  press Return  # "はい"
  for _ in $(seq 20); do
    ls "$WORK"/replay/*.rpy >/dev/null 2>&1 && break
    sleep 0.25
  done
  sleep 0.5
  screenshot saved
  press Return  # confirmation -> title
  sleep 1
  press Escape
  if wait_end 15; then pass "the game ended after the play"; else fail "the game did not end"; return; fi
  expect_exit_code_0
  expect_complete_log
  local today_y today_m today_d rows replay score
  read -r today_y today_m today_d < <(date '+%Y %-m %-d')
  rows=$(hiscore_rows)
  replay=$(ls "$WORK"/replay/*.rpy 2>/dev/null | head -1)
  [ -n "$replay" ] || { fail "no replay file was saved"; return; }
  score=${replay##*s}
  score=${score%.rpy}
  [ "$(stat -c %s "$replay")" = 14456 ] && pass "replay $(basename "$replay") is one record long" || fail "replay size"
  if awk -v s="$score" -v y="$today_y" -v m="$today_m" -v d="$today_d" \
      '$2 == s && $3 == y && $4 == m && $5 == d {found = 1} END {exit !found}' <<<"$rows"; then
    pass "hiscore.his holds the game's score $score of today (mean frame rate $(awk -v s="$score" '$2 == s {print $7}' <<<"$rows"))"
  else
    fail "hiscore.his does not hold score $score: $(tr '\n' '|' <<<"$rows")"
  fi
  [ "$score" -gt 0 ] && pass "the drops scored" || fail "the game scored nothing"
  if [ -n "${REPLAY_CHECK:-}" ] && [ -x "$REPLAY_CHECK" ]; then
    if "$REPLAY_CHECK" "$replay" | grep -q "^score $score (recorded $score)"; then
      pass "the replay plays back to score $score"
    else
      fail "the replay plays to: $("$REPLAY_CHECK" "$replay" | tr '\n' '|')"
    fi
  fi
}

# Ends a game that a failed case left running: the processes whose working folder is the case's own.
stop_game() {
  [ -f "$WORK/exit_code" ] && return
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/cwd" 2>/dev/null)" = "$WORK" ] && kill "${p#/proc/}" 2>/dev/null
  done
  fail "the game was still running and was stopped"
}

for CASE in "${CASES[@]}"; do
  WORK=/nonexistent
  "case_$CASE"
  stop_game
  echo "     [$CASE] files in $WORK"
done
[ $FAILS -eq 0 ] && echo "all cases passed" || echo "$FAILS checks failed"
exit $((FAILS > 0))

#!/usr/bin/env bash
# The benchmark, in one run: builds the programs in Release mode (build/bench), writes the
# databases when missing (cached in build/bench/db-<rows>, written again when the generator
# changed), runs every measurement on a fresh copy of the same files and prints one table of wall
# time, peak memory and the ratios the targets are stated in, with the system calls per changed
# record and the journal of the headless run on the main size. The table is also saved in
# build/bench/results.md.
#
#   bash bench/run.sh           sizes 10k, 100k, 1M and 2M price-list rows (about 8 minutes on
#                               2 cores from a clean build, half of it the build)
#   bash bench/run.sh --quick   sizes 10k to 100k, for trying the script itself
#
# Every program runs under sostavo-bench-measure (wall time from fork to exit, the child's peak
# resident memory and its user and system CPU time). Copies are made before the clock starts
# and flushed to disk, so no run pays for the previous one's writes. The system calls are counted
# by strace in a separate run, never a timed one: strace slows every call down.
#
# Every run writes its journal in $XDG_DATA_HOME/sostavo/journal: the benchmark points
# XDG_DATA_HOME at build/bench/data-home, never at the user's own data location, and empties the
# journal folder with each fresh copy (journals are kept after a run, and an interrupted one for
# the same folder would make the next run refuse).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
bash "$ROOT/scripts/deps.sh" "${BUILD_PACKAGES[@]}" libsqlite3-dev strace

QUICK=0
[ "${1:-}" = "--quick" ] && QUICK=1
if [ "$QUICK" = 1 ]; then
  GROWTH=(10000 20000 50000 100000); MAIN=100000; PXLIB_SIZES=(10000 100000); REPS=1
else
  # pxlib finds a record by walking its block list, so its time per row grows with the table:
  # it is measured on the main size itself (about two minutes) and on 100k rows.
  GROWTH=(10000 100000 1000000 2000000); MAIN=2000000; PXLIB_SIZES=(100000 2000000); REPS=3
fi
OLD=20
NEW=22

B="$ROOT/build/bench"
cmake -S "$ROOT" -B "$B" -DCMAKE_BUILD_TYPE=Release -DSOSTAVO_BUILD_TESTS=OFF -DSOSTAVO_BUILD_BENCH=ON -DSOSTAVO_BUILD_UI=ON >/dev/null
cmake --build "$B" --target bench -j "$JOBS"

GEN="$B/bench/sostavo-bench-gen"
MEASURE="$B/bench/sostavo-bench-measure"
FLOOR="$B/bench/sostavo-bench-floor"
PXLIB="$B/bench/sostavo-bench-pxlib"
SQLITE="$B/bench/sostavo-bench-sqlite"
WINDOW="$B/bench/sostavo-bench-window"
HEADLESS="$B/tools/sostavo-run"
WORK="$B/work"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$B/runtime}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export XDG_DATA_HOME="$B/data-home"
JOURNALS="$XDG_DATA_HOME/sostavo/journal"

LOAD_BEFORE="$(cut -d' ' -f1-3 /proc/loadavg)"

# ---- helpers ------------------------------------------------------------------------------

calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
label() { case "$1" in *000000) echo "$(( $1 / 1000000 ))M" ;; *000) echo "$(( $1 / 1000 ))k" ;; *) echo "$1" ;; esac; }
db() { echo "$B/db-$(label "$1")"; }

ensure_db() {
  local rows="$1" dir stamp
  dir="$(db "$rows")"
  stamp="$("$GEN" --stamp "$rows")"
  if [ "$(cat "$dir/bench-db.txt" 2>/dev/null)" != "$stamp" ]; then
    echo "generating $(label "$rows") price-list rows..." >&2
    rm -rf "$dir" "$dir.tmp"
    "$GEN" "$dir.tmp" "$rows"
    mv "$dir.tmp" "$dir"
  fi
}

# A fresh copy of a database in $WORK, on disk before any clock starts. Times are kept, so the
# files look like a database that has been lying there, as a user's does.
fresh() {
  rm -rf "$WORK" "$JOURNALS"
  cp -rp "$(db "$1")" "$WORK"
  sync
}

tables_bytes() { cat "$(db "$1")"/*.DB | wc -c; }
tables_digest() { (cd "$WORK" && md5sum ./*.DB | md5sum | cut -c1-32); }

# expect_tables ROWS MODE DIGEST: the tables a run left must be the very bytes the reference code
# left on the same database (bench/expected-tables.txt); a size without a reference is reported.
REFERENCE="$ROOT/bench/expected-tables.txt"
CHECKED_TABLES=0
expect_tables() {
  local want
  want="$(awk -v r="$1" -v m="$2" '$1 == r && $2 == m { print $3 }' "$REFERENCE")"
  if [ -z "$want" ]; then
    echo "no reference tables for $(label "$1") rows, mode $2: not compared" >&2
  elif [ "$want" != "$3" ]; then
    echo "the run on $(label "$1") rows, mode $2, left other tables than the reference code ($3, not $want)" >&2
    exit 1
  else
    CHECKED_TABLES=$((CHECKED_TABLES + 1))
  fi
}

# run NAME COMMAND...: runs it once, from an empty journal folder, and keeps its output in
# $B/out-NAME.txt. Sets journal_bytes, the size of the journals it left, which must all be
# closed. A failed program, or one that left a journal open, stops the benchmark.
run() {
  local name="$1"; shift
  local status=0
  if [ -n "$(ls -A "$JOURNALS" 2>/dev/null)" ]; then
    echo "$name: the journal folder $JOURNALS holds an earlier run's journal" >&2
    exit 1
  fi
  "$@" >"$B/out-$name.txt" 2>"$B/err-$name.txt" || status=$?
  if [ "$status" != 0 ]; then
    echo "$name failed (status $status):" >&2
    cat "$B/err-$name.txt" >&2
    exit 1
  fi
  if compgen -G "$JOURNALS/*.open" >/dev/null; then
    echo "$name left an unfinished journal in $JOURNALS" >&2
    exit 1
  fi
  journal_bytes=0
  if [ -d "$JOURNALS" ]; then
    journal_bytes="$(find "$JOURNALS" -type f -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')"
  fi
}

# measure NAME COMMAND...: runs it once (see run); sets the globals wall user sys peak_kb.
measure() {
  local name="$1"; shift
  run "$name" "$MEASURE" "$B/m.txt" -- "$@"
  eval "$(cat "$B/m.txt")"
}

median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

# best_of NAME ROWS COMMAND...: REPS runs, each on a fresh copy of the database of ROWS; keeps
# the median wall time with its CPU times, the median CPU time (user + system) on its own, and
# the largest peak. Sets the same globals plus cpu and digest (of the tables the last run left).
best_of() {
  local name="$1" rows="$2"; shift 2
  local runs=() cpus=() i max_peak=0
  for ((i = 0; i < REPS; i++)); do
    fresh "$rows"
    measure "$name" "$@"
    runs+=("$wall $user $sys")
    cpus+=("$(calc "$user + $sys" 6)")
    [ "$peak_kb" -gt "$max_peak" ] && max_peak="$peak_kb"
    digest="$(tables_digest)"
  done
  read -r wall user sys <<<"$(median "${runs[@]}")"
  cpu="$(median "${cpus[@]}")"
  peak_kb="$max_peak"
}

summaries() { grep -E '^(articoli|listini|clienti) ' "$B/out-$1.txt" | tr '\n' ' '; }
# The records the run changed: the sum of its summaries' counts.
changed_records() { summaries "$1" | grep -oE '[0-9]+/' | tr -d / | awk '{ n += $1 } END { print n + 0 }'; }
same_summaries() {
  if [ "$(summaries "$1")" != "$(summaries "$2")" ]; then
    echo "$1 and $2 did different work: $(summaries "$1") / $(summaries "$2")" >&2
    exit 1
  fi
}

RUN_ARGS=(--old "$OLD" --new "$NEW" --articles --lists --customers --gross-articles --gross-lists --decimals 2)

# ---- databases ----------------------------------------------------------------------------

TINY=100
for rows in "$TINY" "${GROWTH[@]}" "${PXLIB_SIZES[@]}"; do ensure_db "$rows"; done
ensure_db "$MAIN"
MB_FILES="$(calc "$(tables_bytes "$MAIN") / 1048576" 1)"

# ---- side by side, on the main size -------------------------------------------------------

echo "measuring on $(label "$MAIN") price-list rows..." >&2
best_of headless "$MAIN" "$HEADLESS" --db "$WORK" "${RUN_ARGS[@]}" --mode separation
H_WALL=$wall H_USER=$user H_SYS=$sys H_CPU=$cpu H_PEAK=$peak_kb H_DIGEST=$digest
H_JOURNAL=$journal_bytes H_CHANGED="$(changed_records headless)"
expect_tables "$MAIN" separation "$H_DIGEST"

# The same run once more under strace, which counts every system call (not timed: strace slows
# each call down). It must do the same work and leave the same tables.
fresh "$MAIN"
run strace strace -f -c -o "$B/strace.txt" "$HEADLESS" --db "$WORK" "${RUN_ARGS[@]}" --mode separation
same_summaries headless strace
if [ "$(tables_digest)" != "$H_DIGEST" ]; then
  echo "the headless run under strace left other tables than without it" >&2
  exit 1
fi
# calls NAME...: the calls strace counted of those system calls ("total": of all of them).
calls() { awk -v want=" $* " '$4 ~ /^[0-9]+$/ && index(want, " " $NF " ") { n += $4 } END { print n + 0 }' "$B/strace.txt"; }
# which NAME...: those of them the run made, each with its count.
which_calls() {
  local name list=()
  for name in "$@"; do [ "$(calls "$name")" != 0 ] && list+=("$name $(calls "$name")"); done
  local IFS=,; echo "${list[*]}" | sed 's/,/, /g'
}
WRITE_CALLS=(write pwrite64 writev pwritev pwritev2)
READ_CALLS=(read pread64 readv preadv preadv2)
SYNC_CALLS=(fsync fdatasync sync syncfs sync_file_range msync)

fresh "$MAIN"
measure headless-net "$HEADLESS" --db "$WORK" "${RUN_ARGS[@]}" --mode net
HN_WALL=$wall HN_USER=$user HN_SYS=$sys HN_PEAK=$peak_kb
same_summaries headless headless-net
expect_tables "$MAIN" net "$(tables_digest)"

best_of window "$MAIN" "$WINDOW" "$WORK" "$OLD" "$NEW" separation 2
W_WALL=$wall W_USER=$user W_SYS=$sys W_PEAK=$peak_kb W_DIGEST=$digest
same_summaries headless window
if [ "$H_DIGEST" != "$W_DIGEST" ]; then
  echo "the window and the headless run left different tables" >&2
  exit 1
fi
W_ALIVE="$(grep -E '^run=' "$B/out-window.txt")"
W_RUN="$(sed -E 's/^run=([0-9.]+).*/\1/' <<<"$W_ALIVE")"
W_WAITS="$(grep -E '^waited ' "$B/out-window.txt" || true)"
# "longest_wait_ms=<ms> cpu_ms=<ms> at=<s> (<status>)" -> "<ms> ms, ending at <s> s (<status>), <ms> ms of it on the CPU"
W_LONGEST="$(sed -nE 's/^longest_wait_ms=([0-9]+) cpu_ms=([0-9]+) at=([0-9.]+) (.*)$/\1 ms, ending at \3 s \4, \2 ms of it on the CPU/p' "$B/out-window.txt")"
W_LONGEST_CPU="$(sed -nE 's/^longest_cpu_ms=([0-9]+) wait_ms=([0-9]+) at=([0-9.]+) (.*)$/\1 ms, within a wait of \2 ms ending at \3 s \4/p' "$B/out-window.txt")"

# SQLite in the same two modes as the headless run: the UPDATEs alone are timed.
fresh "$MAIN"
measure sqlite "$SQLITE" "$WORK" "$OLD" "$NEW" "$WORK/bench.sqlite" separation
S_TIMED="$(sed -nE 's/^timed=([0-9.]+)$/\1/p' "$B/out-sqlite.txt")"
S_WALL=$wall S_PEAK=$peak_kb
same_summaries headless sqlite
fresh "$MAIN"
measure sqlite-net "$SQLITE" "$WORK" "$OLD" "$NEW" "$WORK/bench.sqlite" net
SN_TIMED="$(sed -nE 's/^timed=([0-9.]+)$/\1/p' "$B/out-sqlite-net.txt")"
SN_WALL=$wall SN_PEAK=$peak_kb
same_summaries headless sqlite-net

# floor [--sync]: REPS copies of the main database's table files; sets floor_wall (the median)
# and peak_kb.
floor() {
  local walls=() i
  mkdir -p "$B/floor-out"
  for ((i = 0; i < REPS; i++)); do
    rm -f "$B"/floor-out/*
    sync
    measure floor "$FLOOR" "$@" "$(db "$MAIN")" "$B/floor-out"
    walls+=("$wall")
  done
  rm -rf "$B/floor-out"
  floor_wall="$(printf '%s\n' "${walls[@]}" | sort -g | sed -n "$(( (REPS + 1) / 2 ))p")"
}
floor
F_WALL=$floor_wall F_PEAK=$peak_kb
floor --sync
FS_WALL=$floor_wall

# pxlib next to the headless run in the same mode, on sizes it finishes in reasonable time.
PX_ROWS=()
for rows in "${PXLIB_SIZES[@]}"; do
  echo "pxlib on $(label "$rows") price-list rows..." >&2
  fresh "$rows"
  measure "pxlib-$rows" "$PXLIB" "$WORK" "$OLD" "$NEW"
  px_wall=$wall
  if [ "$rows" = "$MAIN" ]; then
    same_summaries "pxlib-$rows" headless-net
    PX_ROWS+=("$rows $px_wall $HN_WALL")
    continue
  fi
  fresh "$rows"
  measure "headless-net-$rows" "$HEADLESS" --db "$WORK" "${RUN_ARGS[@]}" --mode net
  same_summaries "pxlib-$rows" "headless-net-$rows"
  expect_tables "$rows" net "$(tables_digest)"
  PX_ROWS+=("$rows $px_wall $wall")
done

# ---- growth: the headless run at each size ------------------------------------------------

# What a run costs whatever the size (start-up, opening the tables, first use of everything):
# the same run on a database of 100 price-list rows. Small sizes are cheap: more runs for them.
REPS_MAIN=$REPS
REPS=$(( REPS_MAIN + 2 ))
best_of fixed "$TINY" "$HEADLESS" --db "$WORK" "${RUN_ARGS[@]}" --mode separation
FIXED=$wall FIXED_CPU=$cpu
expect_tables "$TINY" separation "$digest"
G_ROWS=()
for rows in "${GROWTH[@]}"; do
  if [ "$rows" = "$MAIN" ]; then
    G_ROWS+=("$rows $H_WALL $H_CPU $H_PEAK")
    continue
  fi
  echo "growth: $(label "$rows") price-list rows..." >&2
  [ "$rows" -gt 100000 ] && REPS=$REPS_MAIN
  best_of "growth-$rows" "$rows" "$HEADLESS" --db "$WORK" "${RUN_ARGS[@]}" --mode separation
  expect_tables "$rows" separation "$digest"
  G_ROWS+=("$rows $wall $cpu $peak_kb")
done
REPS=$REPS_MAIN
rm -rf "$WORK" "$XDG_DATA_HOME"

LOAD_AFTER="$(cut -d' ' -f1-3 /proc/loadavg)"

# ---- the table ----------------------------------------------------------------------------

mb() { calc "$1 / 1024" 1; }
us_per_row() { calc "$1 * 1000000 / $2" 2; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "**missed**"; fi; }

{
  echo "## Benchmark results"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores ($(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1))," \
       "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) memory; load average $LOAD_BEFORE before, $LOAD_AFTER after."
  echo "Commit $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)$(git -C "$ROOT" diff --quiet 2>/dev/null || echo ' with local changes'); Release build."
  echo
  echo "### Side by side on $(label "$MAIN") price-list rows ($(( MAIN / 10 )) articles, $(( MAIN / 20 )) customers; table files $MB_FILES MB)"
  echo
  echo "Replacing code $OLD by $NEW in all three sections. Median of $REPS runs where marked; each run on a fresh copy."
  echo
  echo "| what | wall s | user s | sys s | peak MB | µs per row | notes |"
  echo "|---|---:|---:|---:|---:|---:|---|"
  echo "| headless run, separation, 2 decimals | $(calc "$H_WALL") | $(calc "$H_USER") | $(calc "$H_SYS") | $(mb "$H_PEAK") | $(us_per_row "$H_WALL" "$MAIN") | sostavo-run, median of $REPS |"
  echo "| headless run, from net, 2 decimals | $(calc "$HN_WALL") | $(calc "$HN_USER") | $(calc "$HN_SYS") | $(mb "$HN_PEAK") | $(us_per_row "$HN_WALL" "$MAIN") | the baselines' arithmetic |"
  echo "| window run, separation, 2 decimals | $(calc "$W_WALL") | $(calc "$W_USER") | $(calc "$W_SYS") | $(mb "$W_PEAK") | $(us_per_row "$W_WALL" "$MAIN") | offscreen, median of $REPS; \"Elabora\" itself $(calc "$W_RUN") s; $(sed -E 's/^run=[0-9.]+ //' <<<"$W_ALIVE") |"
  echo "| SQLite baseline, separation | $(calc "$S_TIMED") | | | $(mb "$S_PEAK") | $(us_per_row "$S_TIMED" "$MAIN") | UPDATEs in one transaction only; whole program with loading $(calc "$S_WALL") s |"
  echo "| SQLite baseline, from net | $(calc "$SN_TIMED") | | | $(mb "$SN_PEAK") | $(us_per_row "$SN_TIMED" "$MAIN") | UPDATEs in one transaction only; whole program with loading $(calc "$SN_WALL") s |"
  echo "| floor: copy of the table files | $(calc "$F_WALL" 3) | | | $(mb "$F_PEAK") | $(us_per_row "$F_WALL" "$MAIN") | read and write every byte, median of $REPS |"
  echo "| floor, each copy flushed to disk | $(calc "$FS_WALL" 3) | | | | $(us_per_row "$FS_WALL" "$MAIN") | as the run flushes each section; median of $REPS |"
  for entry in "${PX_ROWS[@]}"; do
    read -r rows px hn <<<"$entry"
    echo "| pxlib baseline, from net, on $(label "$rows") rows | $(calc "$px") | | | | $(us_per_row "$px" "$rows") | headless from net on the same $(label "$rows") files: $(calc "$hn") s, $(calc "$px / $hn" 1)× faster |"
  done
  echo
  echo "The window and the headless run left byte-identical tables; every program reported the same counts: $(summaries headless)."
  echo "$CHECKED_TABLES runs left exactly the tables of the reference code (bench/expected-tables.txt)."
  echo "The longest wait of the window's event loop during the run (the last run of the window): $W_LONGEST;" \
       "the most CPU time its thread spent within one wait: $W_LONGEST_CPU (the rest of a wait is the disk's, or other programs' on a busy machine)."
  if [ -n "$W_WAITS" ]; then
    echo "Waits longer than 100 ms:"
    echo
    sed 's/^/- /' <<<"$W_WAITS"
  fi
  echo
  echo "### System calls and journal of the headless run on $(label "$MAIN") price-list rows"
  echo
  echo "The headless run (separation) once more on a fresh copy under \`strace -f -c\`, not timed; it reported the"
  echo "same counts and left the same tables. It changed $H_CHANGED records (the articoli, listini and clienti counts)."
  echo
  echo "| system calls | calls | per changed record | which |"
  echo "|---|---:|---:|---|"
  per_changed() { calc "$1 / $H_CHANGED" 4; }
  echo "| all | $(calls total) | $(per_changed "$(calls total)") | |"
  echo "| writes | $(calls "${WRITE_CALLS[@]}") | $(per_changed "$(calls "${WRITE_CALLS[@]}")") | $(which_calls "${WRITE_CALLS[@]}") |"
  echo "| reads | $(calls "${READ_CALLS[@]}") | $(per_changed "$(calls "${READ_CALLS[@]}")") | $(which_calls "${READ_CALLS[@]}") |"
  echo "| syncs | $(calls "${SYNC_CALLS[@]}") | $(per_changed "$(calls "${SYNC_CALLS[@]}")") | $(which_calls "${SYNC_CALLS[@]}") |"
  echo
  echo "The run's journal (the timed run's, in a journal folder emptied before it, closed at its end):" \
       "$(calc "$H_JOURNAL / 1048576" 1) MB, $(calc "$H_JOURNAL * 100 / $(tables_bytes "$MAIN")" 0) % of the table files," \
       "$(calc "$H_JOURNAL / $H_CHANGED" 0) bytes per changed record."
  echo
  echo "### Growth: the headless run (separation) at each size"
  echo
  echo "The fixed cost is the same run on $TINY price-list rows (start-up, opening the tables, the journal, the"
  echo "syncs, first use of everything): $(calc "$FIXED" 3) s wall, $(calc "$FIXED_CPU" 3) s CPU. CPU time (user + system) is the steadier"
  echo "measure on a shared machine: wall time also holds waits for the disk and for other programs."
  echo
  echo "| price-list rows | wall s | wall µs per row | CPU s | CPU µs per row | CPU µs per row without the fixed cost | peak MB | table files MB |"
  echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
  per_row=()
  net_row=()
  for entry in "${G_ROWS[@]}"; do
    read -r rows w c p <<<"$entry"
    per_row+=("$(us_per_row "$w" "$rows")")
    net_row+=("$(calc "($c - $FIXED_CPU) * 1000000 / $rows" 2)")
    echo "| $(label "$rows") | $(calc "$w") | ${per_row[-1]} | $(calc "$c") | $(us_per_row "$c" "$rows") | ${net_row[-1]} | $(mb "$p") | $(calc "$(tables_bytes "$rows") / 1048576" 1) |"
  done
  spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f", hi / lo }'; }
  RAW_SPREAD="$(spread "${per_row[@]}")"
  NET_SPREAD="$(spread "${net_row[@]}")"
  echo
  echo "### Targets"
  echo
  PX_LAST="${PX_ROWS[-1]}"
  read -r px_rows px_wall px_hn <<<"$PX_LAST"
  PX_RATIO="$(calc "$px_wall / $px_hn" 1)"
  PX_PER_ROW_RATIO="$(calc "($px_wall / $px_rows) / ($H_WALL / $MAIN)" 1)"
  S_RATIO="$(calc "$S_TIMED / $H_WALL" 2)"
  SN_RATIO="$(calc "$SN_TIMED / $HN_WALL" 2)"
  FS_RATIO="$(calc "$H_WALL / $FS_WALL" 1)"
  W_RATIO="$(calc "$W_WALL / $H_WALL" 2)"
  LIMIT_MB="$(calc "$MB_FILES + 50" 1)"
  CALLS_PER_RECORD="$(calc "$(calls total) / $H_CHANGED" 4)"
  # Every record the run walks: the price-list rows, the articles and the customers.
  VISITED=$(( MAIN + MAIN / 10 + MAIN / 20 ))
  USER_PER_ROW="$(calc "$H_USER * 1000000 / $VISITED" 3)"
  echo "| target | measured | |"
  echo "|---|---|---|"
  echo "| user CPU ≤ 0.25 µs per visited record | $USER_PER_ROW µs ($(calc "$H_USER") s user for $VISITED records: price-list rows, articles, customers) | $(verdict "$USER_PER_ROW <= 0.25") |"
  echo "| headless ≥ 2× faster than SQLite's UPDATEs, in both modes | SQLite / headless = $S_RATIO (separation), $SN_RATIO (from net) | $(verdict "$S_RATIO >= 2 && $SN_RATIO >= 2") |"
  echo "| headless within 8× of the flushed copy | $FS_RATIO× | $(verdict "$FS_RATIO <= 8") |"
  echo "| window ≤ 1.2× headless, bar moving, window repainting | $W_RATIO×; $(sed -E 's/^run=[0-9.]+ //' <<<"$W_ALIVE") | $(verdict "$W_RATIO <= 1.2") |"
  echo "| time per row flat within 1.3× from $(label "${GROWTH[0]}") to $(label "${GROWTH[-1]}") | largest / smallest: $NET_SPREAD× in CPU time without the fixed cost; $RAW_SPREAD× in wall time with it | $(verdict "$NET_SPREAD <= 1.3") |"
  echo "| peak ≤ table files + 50 MB ($LIMIT_MB MB) | headless $(mb "$H_PEAK") MB, window $(mb "$W_PEAK") MB | $(verdict "$(mb "$H_PEAK") <= $LIMIT_MB && $(mb "$W_PEAK") <= $LIMIT_MB") |"
  echo "| headless ≥ 10× faster than pxlib | $PX_RATIO× on the same $(label "$px_rows") files (both from net); pxlib per row on $(label "$px_rows") against the headless run (separation) on $(label "$MAIN"): $PX_PER_ROW_RATIO× | $(verdict "$PX_RATIO >= 10") |"
  echo "| window's event loop never waits more than 100 ms | longest wait $W_LONGEST | $(verdict "${W_LONGEST%% *} <= 100") |"
  echo "| system calls per changed record far below one (under 0.1) | $CALLS_PER_RECORD ($(calls total) calls for $H_CHANGED changed records, $(label "$MAIN") rows) | $(verdict "$CALLS_PER_RECORD < 0.1") |"
  echo "| every run leaves the reference tables | $CHECKED_TABLES runs compared (bench/expected-tables.txt), none differed | met |"
} | tee "$B/results.md"

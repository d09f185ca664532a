#!/usr/bin/env bash
# A move limited to a list of articles beside the same move on the whole code, on the benchmark
# database (2M price-list rows unless a size is given): the headless run of the articles and price
# lists with no list, with the list of every article under the old or the new code (the same
# records changed, plus the lookup of each record's article in the list), and with a list of
# 50 000 articles under the old code. Each run starts from a fresh copy flushed
# to disk; the median of three runs is shown, per record walked (articles, price-list rows,
# customers) and per record changed.
#
#   bash bench/limited.sh [ROWS]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
bash "$ROOT/scripts/deps.sh" "${BUILD_PACKAGES[@]}" libsqlite3-dev

ROWS="${1:-2000000}"
REPS=3
OLD=20
NEW=22
LISTED=50000
B="$ROOT/build/bench"
cmake -S "$ROOT" -B "$B" -DCMAKE_BUILD_TYPE=Release -DSOSTAVO_BUILD_TESTS=OFF -DSOSTAVO_BUILD_BENCH=ON -DSOSTAVO_BUILD_UI=ON >/dev/null
cmake --build "$B" --target bench sostavo-dump -j "$JOBS" >/dev/null

GEN="$B/bench/sostavo-bench-gen"
MEASURE="$B/bench/sostavo-bench-measure"
HEADLESS="$B/tools/sostavo-run"
DUMP="$B/tools/sostavo-dump"
DB="$B/db-limited-$ROWS"
WORK="$B/work-limited"
export XDG_DATA_HOME="$B/data-home-limited"
JOURNALS="$XDG_DATA_HOME/sostavo/journal"

stamp="$("$GEN" --stamp "$ROWS")"
if [ "$(cat "$DB/bench-db.txt" 2>/dev/null)" != "$stamp" ]; then
  echo "generating $ROWS price-list rows..." >&2
  rm -rf "$DB" "$DB.tmp"
  "$GEN" "$DB.tmp" "$ROWS"
  mv "$DB.tmp" "$DB"
fi

# The articles under the old code, from the dump of the articles table (code, then the field
# CodiceIva, found by its column in the header line).
LISTS="$B/lists-limited"
mkdir -p "$LISTS"
"$DUMP" "$DB/mgart.DB" | awk -F'\t' -v old="$OLD" -v new="$NEW" '
  NR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /^CodiceIva/) col = i; next }
  $col == old { print $1 > "/dev/stderr" } $col == old || $col == new { print $1 }' \
  >"$LISTS/all.txt" 2>"$LISTS/old.txt"
head -n "$LISTED" "$LISTS/old.txt" >"$LISTS/part.txt"
echo "articles under $OLD: $(wc -l <"$LISTS/old.txt"), under $OLD or $NEW: $(wc -l <"$LISTS/all.txt"); in the part list: $(wc -l <"$LISTS/part.txt")" >&2

ARGS=(--articles --lists --gross-articles --gross-lists --mode separation --decimals 2)
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure NAME ARGS...: the median wall time of REPS runs, and the summaries of the last.
measure() {
  local name="$1"; shift
  local walls=()
  for _ in $(seq "$REPS"); do
    rm -rf "$WORK" "$JOURNALS"
    cp -rp "$DB" "$WORK"
    sync
    "$MEASURE" "$B/m-limited.txt" -- "$HEADLESS" --db "$WORK" "$@" >"$B/out-limited-$name.txt"
    eval "$(cat "$B/m-limited.txt")"
    if [ "$status" != 0 ]; then
      echo "$name failed (status $status)" >&2
      exit 1
    fi
    walls+=("$wall")
  done
  printf '%s\n' "${walls[@]}" | median
}

walked() { grep -E '^(articoli|listini|clienti) ' "$B/out-limited-$1.txt" | grep -oE '/[0-9]+' | tr -d / | awk '{ n += $1 } END { print n }'; }
changed() { grep -E '^(articoli|listini|clienti) ' "$B/out-limited-$1.txt" | grep -oE '[0-9]+/' | tr -d / | awk '{ n += $1 } END { print n }'; }

W_WHOLE="$(measure whole --pair "$OLD:$NEW" "${ARGS[@]}")"
W_ALL="$(measure all --pair "$OLD:$NEW" --article-list "$LISTS/all.txt" "${ARGS[@]}")"
W_PART="$(measure part --pair "$OLD:$NEW" --article-list "$LISTS/part.txt" "${ARGS[@]}")"

echo "| run | wall s | records walked | records changed | µs per record walked | ratio to the whole code |"
echo "|---|---|---|---|---|---|"
for name in whole all part; do
  case "$name" in whole) w="$W_WHOLE" ;; all) w="$W_ALL" ;; part) w="$W_PART" ;; esac
  awk -v n="$name" -v w="$w" -v walked="$(walked "$name")" -v changed="$(changed "$name")" -v base="$W_WHOLE" \
    'BEGIN { printf "| %s | %.2f | %d | %d | %.3f | %.3f |\n", n, w, walked, changed, w * 1e6 / walked, w / base }'
done

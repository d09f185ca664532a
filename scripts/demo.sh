#!/usr/bin/env bash
# Builds the program and opens its window on the demo database (written when missing or when its
# writer was rebuilt), pointing the alias "Vusk" at it for this launch only: the user's own alias
# configuration is not touched.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/deps.sh" "${BUILD_PACKAGES[@]}" qt6-qpa-plugins libxcb-cursor0 fonts-dejavu-core

cmake -S "$ROOT" -B "$ROOT/build/app" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOSTAVO_BUILD_TESTS=OFF
cmake --build "$ROOT/build/app" -j "$JOBS"

DEMO_DIR="$ROOT/build/demo-db"
DEMO_WRITER="$ROOT/build/app/tools/sostavo-demo"
if [ ! -f "$DEMO_DIR/mgart.DB" ] || [ "$DEMO_WRITER" -nt "$DEMO_DIR/mgart.DB" ]; then
  "$DEMO_WRITER" "$DEMO_DIR" --force
fi

# A configuration folder of this launch's own, holding only the demo alias.
CONF_DIR="$ROOT/build/demo-config"
mkdir -p "$CONF_DIR/sostavo"
printf '[Vusk]\nPath=%s\n' "$DEMO_DIR" > "$CONF_DIR/sostavo/aliases.ini"

if [ ! -x "$ROOT/build/app/app/sostavo" ]; then
  echo "The window is not built yet." >&2
  exit 1
fi
XDG_CONFIG_HOME="$CONF_DIR" exec "$ROOT/build/app/app/sostavo"

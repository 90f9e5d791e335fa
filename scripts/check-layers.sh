#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Sorvinta developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Checks every arrow of the layer picture: each room of src/ includes only the rooms that the
# table "Rooms and what each may include" in docs/ARCHITECTURE.md allows it (the table is read
# from there, so the picture and the check cannot drift apart), every room of src/ is in the
# table, src/sound includes nothing of Qt, and the rooms the table marks "core" link Qt Core only
# (no Widgets, Gui or D-Bus in their CMakeLists.txt).
# Includes name their room from src/ ("sound/device.h"); an include without a room is of the
# same folder or of the system.
# Usage: scripts/check-layers.sh (from anywhere). Exit status 1 names every offending line.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
fail() {
    echo "check-layers: $*" >&2
    status=1
}

# The table's rows: "| room | may include | Qt |" between the two marker comments.
table=$(sed -n '/<!-- layers:begin -->/,/<!-- layers:end -->/p' docs/ARCHITECTURE.md |
    grep -E '^\| *`?[a-z]+`? *\|' | grep -vE '^\| *room *\|' || true)
[[ -n $table ]] || { echo "check-layers: no layer table in docs/ARCHITECTURE.md" >&2; exit 1; }

declare -A allowed qt
while IFS='|' read -r _ room includes qtkind _; do
    room=$(tr -d ' `' <<<"$room")
    allowed[$room]=" $(tr -d '`,' <<<"$includes" | xargs) "
    qt[$room]=$(xargs <<<"$qtkind")
done <<<"$table"

rooms=$(cd src && ls -d -- */ | tr -d /)
for room in $rooms; do
    [[ -v allowed[$room] ]] || { fail "src/$room is not in the layer table"; continue; }
    while IFS=: read -r file line text; do
        [[ -n $file ]] || continue
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)\/.*/\1/' <<<"$text")
        [[ $target == "$room" ]] && continue
        [[ -d src/$target ]] || continue
        [[ ${allowed[$room]} == *" $target "* ]] ||
            fail "src/$room may not include src/$target: $file:$line: $text"
    done < <(grep -rnE --include='*.h' --include='*.cpp' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "src/$room" || true)

    case ${qt[$room]} in
        none)
            if grep -rnE --include='*.h' --include='*.cpp' \
                '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Qt[A-Za-z]*/)?Q[A-Za-z]+>' \
                "src/$room" >&2; then
                fail "src/$room includes Qt (above)"
            fi
            ;;
        core)
            if grep -qE 'Qt6::(Widgets|Gui|DBus|Svg)' "src/$room/CMakeLists.txt"; then
                fail "src/$room links more of Qt than Qt Core"
            fi
            ;;
        '') fail "src/$room: no Qt column in the layer table" ;;
    esac
done

[[ $status -eq 0 ]] && echo "check-layers: ok"
exit $status

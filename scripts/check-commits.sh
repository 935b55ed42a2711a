#!/usr/bin/env bash
# Checks the subject line of every commit after BASE (the commits HEAD has
# and BASE has not): at most 72 characters, and no full stop at its end.
# Lists each subject that breaks a rule and fails when there is one. Merge
# commits are left out: their subject sums up a branch whose own commits are
# checked one by one.
#   scripts/check-commits.sh BASE
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 1 ]; then
    echo "usage: scripts/check-commits.sh BASE" >&2
    exit 2
fi
base="$1"
if ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
    echo "$base is not a commit of this repository (a shallow clone? fetch more history)" >&2
    exit 2
fi
# Characters, not bytes: the subjects may be Italian.
export LC_ALL=C.UTF-8
status=0
while IFS= read -r -d '' line; do
    commit="${line%% *}"
    subject="${line#* }"
    if [ "${#subject}" -gt 72 ]; then
        echo "$commit: the subject has ${#subject} characters, more than 72: $subject"
        status=1
    fi
    if [[ "$subject" == *. && "$subject" != *... ]]; then
        echo "$commit: the subject ends with a full stop: $subject"
        status=1
    fi
done < <(git log -z --no-merges --format='%h %s' "$base..HEAD")
exit "$status"

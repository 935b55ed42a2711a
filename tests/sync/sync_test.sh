#!/usr/bin/env bash
# Two machines keep one store through Syncthing: two real instances on
# 127.0.0.1 only, each with its own home whose Documenti holds Custa.dla,
# the folder shared with the default file watcher on. The program's own code
# makes every change (sync_driver: the storage layer and the real window;
# arcavo-cli merge for the conflict copies); the REST API stands in for time
# and the network: a scan now instead of the watcher's delay, a paused peer
# for a cut connection. In the end each change reported done must be in the
# store of both machines, and both stores must have the same bytes.
#   ARCAVO_SYNC_KEEP=1   keeps the folders and logs, also after a pass
set -uo pipefail

driver=${ARCAVO_SYNC_DRIVER:?the path of sync_driver}
cli=${ARCAVO_CLI:?the path of arcavo-cli}
password=segreto
folder_id=documenti
# Every wait ends with a failure that says what did not happen.
sync_timeout=60

# Syncthing dials through a proxy named in these; only loopback may be reached.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
export STNOUPGRADE=1 STNORESTART=1 STNODEFAULTFOLDER=1

work=
problems=()
problem() {
    echo "FAIL: $*"
    problems+=("$*")
}
die() {
    echo "FAIL: $*"
    for side in A B; do
        [ -f "$work/$side.log" ] || continue
        echo "--- the last lines of Syncthing's log on $side:"
        tail -n 15 "$work/$side.log"
    done
    exit 1
}

for tool in syncthing curl jq; do
    command -v "$tool" >/dev/null || die "$tool is not installed: scripts/setup.sh installs it"
done
[ -x "$driver" ] || die "no sync_driver at $driver"
[ -x "$cli" ] || die "no arcavo-cli at $cli"

work=$(mktemp -d /tmp/arcavo-sync-XXXXXX) || die "no temporary folder"
chmod 755 "$work"
# Copies that the ordinary user can run wherever the build folder lies.
mkdir "$work/bin" && cp "$driver" "$cli" "$work/bin/" || die "the programs could not be copied"
chmod 755 "$work/bin" "$work/bin/"*
driver=$work/bin/$(basename "$driver")
cli=$work/bin/$(basename "$cli")
declare -A pid home docs config gui port key id peer
peer[A]=B
peer[B]=A

# A process and all its descendants: Syncthing runs as a monitor and its
# child, which the monitor ends with itself unless it is killed.
tree_pids() {
    local stat line fields
    declare -A parent
    for stat in /proc/[0-9]*/stat; do
        { read -r line <"$stat"; } 2>/dev/null || continue
        read -ra fields <<<"${line##*) }"
        parent[${stat//[^0-9]/}]=${fields[1]}
    done
    local found=" $1 " grew=1 p
    [ -n "${parent[$1]:-}" ] || return 0
    while [ "$grew" -eq 1 ]; do
        grew=0
        for p in "${!parent[@]}"; do
            [[ $found != *" $p "* && $found == *" ${parent[$p]} "* ]] && found+="$p " && grew=1
        done
    done
    echo $found
}
cleanup() {
    local status=$? side all=()
    for side in A B; do
        [ -n "${pid[$side]:-}" ] || continue
        all+=($(tree_pids "${pid[$side]}"))
        kill -TERM "${pid[$side]}" 2>/dev/null
    done
    for _ in $(seq 50); do
        alive=0
        for p in "${all[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
        [ "$alive" -eq 0 ] && break
        sleep 0.1
    done
    for p in "${all[@]}"; do kill -KILL "$p" 2>/dev/null; done
    for side in A B; do [ -n "${pid[$side]:-}" ] && wait "${pid[$side]}" 2>/dev/null; done
    [ -n "${password_pid:-}" ] && kill -KILL "$password_pid" 2>/dev/null
    [ -n "${watch_pid:-}" ] && kill -KILL "$watch_pid" 2>/dev/null
    if [ -z "$work" ]; then
        :
    elif [ "$status" -eq 0 ] && [ "${ARCAVO_SYNC_KEEP:-0}" != 1 ]; then
        rm -rf "$work"
    else
        echo "The folders and logs are kept in $work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Syncthing refuses nothing as root but warns, and a real user runs it as
# themselves: as root, Syncthing and every program of the test run as an
# ordinary user, so that the files have one owner on both sides.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    id nobody >/dev/null 2>&1 || die "no user nobody to run Syncthing as"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
    chown nobody "$work"
fi
# as SIDE: sets `on` to the start of a command line that runs a program of
# machine SIDE, as its user with its home (a background job of it is the
# program itself, to be waited for and ended).
as() {
    local h=${home[$1]}
    on=(env HOME="$h" XDG_CONFIG_HOME="$h/.config" XDG_DATA_HOME="$h/.local/share" XDG_STATE_HOME="$h/.local/state"
        XDG_CACHE_HOME="$h/.cache" XDG_RUNTIME_DIR="$h/.run" "${as_user[@]}")
}
run() {
    local on
    as "$1"
    shift
    "${on[@]}" "$@"
}

# --- Two homes, two configurations, loopback only --------------------------

mapfile -t ports < <("$driver" ports 4)
[ "${#ports[@]}" -eq 4 ] || die "no free ports on 127.0.0.1"
gui[A]=${ports[0]} gui[B]=${ports[1]} port[A]=${ports[2]} port[B]=${ports[3]}

for side in A B; do
    home[$side]=$work/$side
    docs[$side]=$work/$side/Documenti
    config[$side]=$work/$side/.config/syncthing
    mkdir -p "${home[$side]}"
    [ ${#as_user[@]} -eq 0 ] || chown nobody "${home[$side]}"
    run "$side" mkdir -p -m 700 "${docs[$side]}/.stfolder" "${config[$side]}" "${home[$side]}/.run" ||
        die "no folders for $side"
    run "$side" syncthing generate --home="${config[$side]}" --no-default-folder --skip-port-probing \
        >"$work/$side-generate.log" 2>&1 || die "syncthing generate failed for $side: $(cat "$work/$side-generate.log")"
    id[$side]=$(sed -n 's/.*<device id="\([A-Z0-9-]*\)".*/\1/p' "${config[$side]}/config.xml" | head -n 1)
    [ -n "${id[$side]}" ] || die "no device ID in the configuration generated for $side"
    key[$side]=$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')
done

# The whole configuration, so that nothing is left to a default that reaches
# outside: no discovery, relays, NAT, STUN, upgrades, usage or crash reports.
write_config() {
    local side=$1 other=${peer[$1]}
    cat >"${config[$side]}/config.xml" <<EOF
<configuration version="36">
    <folder id="$folder_id" label="Documenti" path="${docs[$side]}" type="sendreceive" rescanIntervalS="3600" fsWatcherEnabled="true" fsWatcherDelayS="10" ignorePerms="false" autoNormalize="true">
        <filesystemType>basic</filesystemType>
        <device id="${id[$side]}" introducedBy=""></device>
        <device id="${id[$other]}" introducedBy=""></device>
        <maxConflicts>10</maxConflicts>
        <markerName>.stfolder</markerName>
    </folder>
    <device id="${id[$side]}" name="$side" compression="metadata" introducer="false">
        <address>tcp://127.0.0.1:${port[$side]}</address>
        <paused>false</paused>
    </device>
    <device id="${id[$other]}" name="$other" compression="metadata" introducer="false">
        <address>tcp://127.0.0.1:${port[$other]}</address>
        <paused>false</paused>
    </device>
    <gui enabled="true" tls="false" debugging="false">
        <address>127.0.0.1:${gui[$side]}</address>
        <apikey>${key[$side]}</apikey>
    </gui>
    <options>
        <listenAddress>tcp://127.0.0.1:${port[$side]}</listenAddress>
        <globalAnnounceServer></globalAnnounceServer>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <startBrowser>false</startBrowser>
        <urAccepted>-1</urAccepted>
        <urURL></urURL>
        <releasesURL></releasesURL>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <crashReportingURL></crashReportingURL>
        <crashReportingEnabled>false</crashReportingEnabled>
        <stunServer></stunServer>
        <stunKeepaliveStartS>0</stunKeepaliveStartS>
        <stunKeepaliveMinS>0</stunKeepaliveMinS>
        <announceLANAddresses>false</announceLANAddresses>
        <reconnectionIntervalS>1</reconnectionIntervalS>
    </options>
</configuration>
EOF
    # Every address in it is 127.0.0.1's, and no name of a server is left.
    local addresses
    addresses=$(grep -oE '<(address|listenAddress)>[^<]*' "${config[$side]}/config.xml" | sed 's/^<[a-zA-Z]*>//')
    if grep -qvE '^(tcp://)?127\.0\.0\.1:[0-9]+$' <<<"$addresses" || grep -qiE 'https?:|dynamic|default' \
        "${config[$side]}/config.xml"; then
        die "the configuration of $side names an address that is not 127.0.0.1"
    fi
}

api() {
    local side=$1 method=$2 path=$3
    shift 3
    curl -sS --fail --noproxy '*' --max-time 30 -X "$method" -H "X-API-Key: ${key[$side]}" "$@" \
        "http://127.0.0.1:${gui[$side]}/rest/$path"
}

# wait_for SECONDS WHAT COMMAND...: true once COMMAND succeeds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "  timed out after ${seconds}s: $what"; return 1; }
        sleep 0.2
    done
}

# What Syncthing runs with, once it has filled in its defaults.
check_running_config() {
    local side=$1
    api "$side" GET config | jq -e '
        (.options | .globalAnnounceEnabled == false and .localAnnounceEnabled == false
            and .relaysEnabled == false and .natEnabled == false and .urAccepted == -1
            and .autoUpgradeIntervalH == 0 and .crashReportingEnabled == false
            and all(.listenAddresses[]; test("^tcp://127\\.0\\.0\\.1:[0-9]+$"))
            and all(.globalAnnounceServers[]; . == "") and all(.stunServers[]; . == ""))
        and all(.devices[].addresses[]; test("^tcp://127\\.0\\.0\\.1:[0-9]+$"))
        and (.gui.address | test("^127\\.0\\.0\\.1:[0-9]+$"))' >/dev/null
}

# Every internet socket of both instances is bound and connected to loopback.
check_sockets() {
    local side inodes
    for side in A B; do
        inodes=$(for p in $(tree_pids "${pid[$side]}"); do
            find "/proc/$p/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null
        done | tr -dc '0-9\n')
        [ -n "$inodes" ] || problem "no sockets of Syncthing on $side were found to check"
        [ -n "$inodes" ] || continue
        # /proc/net/*: local and remote address in hex, the inode in column 10.
        if ! awk -v inodes="$inodes" '
            BEGIN { n = split(inodes, list, "\n"); for (i = 1; i <= n; i++) mine[list[i]] = 1 }
            FNR > 1 && ($10 in mine) {
                for (f = 2; f <= 3; f++) {
                    split($f, a, ":"); h = a[1]
                    if (h ~ /^(0100007F|0000000000000000FFFF00000100007F|00000000000000000000000001000000)$/) continue
                    if (f == 3 && h ~ /^0+$/) continue  # not connected
                    print FILENAME ": " $0; bad = 1
                }
            }
            END { exit bad }' /proc/net/tcp /proc/net/tcp6 /proc/net/udp /proc/net/udp6; then
            problem "Syncthing on $side has a socket on an address other than loopback"
        fi
    done
}

for side in A B; do write_config "$side"; done
for side in A B; do
    as "$side"
    "${on[@]}" syncthing serve --home="${config[$side]}" --no-browser --no-restart --no-upgrade >"$work/$side.log" 2>&1 &
    pid[$side]=$!
done
for side in A B; do
    wait_for 30 "Syncthing on $side answers" api "$side" GET system/ping -o /dev/null ||
        die "Syncthing on $side did not start"
    check_running_config "$side" || die "Syncthing on $side runs with an address or a service beyond loopback"
done

connected() { api "$1" GET system/connections | jq -e --arg d "${id[${peer[$1]}]}" '.connections[$d].connected' >/dev/null; }
disconnected() { ! connected "$1"; }
for side in A B; do
    wait_for 30 "$side connects to ${peer[$side]}" connected "$side" || die "the two instances did not connect"
done

# --- Settling -----------------------------------------------------------------

scan() { api "$1" POST "db/scan?folder=$folder_id" -o /dev/null; }
# Nothing to pull on either side, and each side sees the other complete.
in_sync() {
    local side
    for side in A B; do
        api "$side" GET "db/status?folder=$folder_id" |
            jq -e '.state == "idle" and .needTotalItems == 0 and .pullErrors == 0' >/dev/null || return 1
        api "$side" GET "db/completion?folder=$folder_id&device=${id[${peer[$side]}]}" |
            jq -e '.completion == 100 and .needItems == 0 and .needDeletes == 0' >/dev/null || return 1
    done
}
# Scans both sides now, waits until both agree, and once more for what the
# pulling itself made (a conflict copy is a new file).
settle() {
    local round
    for round in 1 2; do
        scan A &
        local a=$!
        scan B
        wait "$a"
        wait_for "$sync_timeout" "both machines in sync ($1)" in_sync || die "Syncthing did not settle: $1"
        sleep 0.5
    done
}

store() { echo "${docs[$1]}/Custa.dla"; }
change() {  # change SIDE LOG OP...
    local side=$1 log=$2
    shift 2
    run "$side" "$driver" change "$(store "$side")" "$work/$log.log" "$side" 300 "$@"
}
# count count|stage SIDE LOG...: what the changes of the logs left in the store
# of SIDE (sync_driver says which changes count).
count() {
    local mode=$1 side=$2 log logs=()
    shift 2
    for log in "$@"; do logs+=("$work/$log.log"); done
    "$driver" "$mode" "$(store "$side")" "${logs[@]}"
}
conflict_copies() { find "${docs[$1]}" -maxdepth 1 -iname 'Custa.sync-conflict-*' -printf '%f\n' | sort; }

# --- The store, on A first ----------------------------------------------------

run A "$driver" create "$(store A)" || die "no store on A"
seeds=()
for n in $(seq -w 1 20); do seeds+=("add=S$n=V0"); done
run A "$driver" change "$(store A)" "$work/seed.log" A 0 "${seeds[@]}" || die "the first records were not written"
settle "the first store"
cmp -s "$(store A)" "$(store B)" || die "B did not get the first store"
check_sockets

# --- A password change while the other machine watches -----------------------

gate=$work/gate
run A mkdir "$gate"
# The other machine is watched all along, a tenth of a second apart.
(while [ ! -e "$gate/fine" ]; do
    [ -e "$(store B)" ] || echo absent
    sleep 0.1
done) >"$work/watch.log" &
watch_pid=$!
as A
"${on[@]}" "$driver" password "${docs[A]}" "$gate" >"$work/password.log" 2>&1 &
password_pid=$!
for step in 1 2; do
    wait_for 30 "the window's entry $step of the new password" test -e "$gate/pausa$step" ||
        die "the password change did not reach entry $step: $(cat "$work/password.log")"
    settle "entry $step of the new password"
    for side in A B; do
        [ -f "$(store "$side")" ] ||
            problem "during the password change (entry $step of the new password) $side has no Custa.dla:" \
                "$(ls -A "${docs[$side]}" | tr '\n' ' ')"
    done
    run A touch "$gate/via$step"
done
wait "$password_pid" || problem "the password change failed: $(cat "$work/password.log")"
password_pid=
settle "after the password change"
touch "$gate/fine"
wait "$watch_pid"
watch_pid=
[ -s "$work/watch.log" ] && problem "during the password change B had no Custa.dla in $(wc -l <"$work/watch.log")" \
    "of its looks, a tenth of a second apart"
for side in A B; do
    [ -f "$(store "$side")" ] || problem "after the password change $side has no Custa.dla"
    [ -e "${docs[$side]}/Custa.Bak" ] && problem "after the password change $side still has Custa.Bak"
    head -n 1 "$(store "$side")" | grep -q 'Password Arcavo cambiata\.' ||
        problem "after the password change the header of Custa.dla on $side is not the new one"
done
for side in A B; do
    count count "$side" seed >/dev/null || problem "the password change lost records on $side: $(count count "$side" seed)"
done
cmp -s "$(store A)" "$(store B)" || problem "after the password change the two stores differ"

# --- The network cut: each side changes the store alone ----------------------

set_paused() {
    local side
    for side in A B; do
        api "$side" PATCH "config/devices/${id[${peer[$side]}]}" -H 'Content-Type: application/json' \
            -d "{\"paused\": $1}" -o /dev/null || die "could not set paused to $1 on $side"
    done
}
offline() {  # offline NAME FIRST SECOND: the machine that changes its store last writes the newer file
    local name=$1 first=$2 second=$3
    echo "== $name: the connection is cut; $first changes the store, then $second"
    set_paused true
    for side in A B; do wait_for 30 "$side disconnected" disconnected "$side" || die "the connection was not cut"; done
    changes_of "$name" "$first" || problem "$name: $first could not make its changes"
    scan "$first"
    sleep 1.1
    changes_of "$name" "$second" || problem "$name: $second could not make its changes"
    scan "$second"
    set_paused false
    for side in A B; do wait_for 30 "$side reconnected" connected "$side" || die "the connection did not come back"; done
    settle "$name"
    report "$name"
}
seed() { printf 'S%02d' "$1"; }
# A adds 10 and modifies 2; B deletes 3 and adds 5.
changes_of() {
    local name=$1 side=$2 tag=${1: -1} ops=()
    if [ "$side" = A ]; then
        for n in $(seq -w 1 10); do ops+=("add=A$tag-$n=V0"); done
        ops+=("modify=$(seed $((tag * 4 - 3)))=A$tag" "modify=$(seed $((tag * 4 - 2)))=A$tag")
    else
        ops+=("delete=$(seed $((tag * 4 - 1)))" "delete=$(seed $((tag * 4)))" "delete=$(seed $((tag + 8)))")
        for n in 1 2 3 4 5; do ops+=("add=B$tag-$n=V0"); done
    fi
    change "$side" "$name" "${ops[@]}"
}
# What the changes of a stage left in each store, and the conflict copies
# Syncthing made; the merge comes later, so this only tells.
report() {
    local side
    stages+=("$1")
    for side in A B; do
        echo "  $side: $(conflict_copies "$side" | wc -l) conflict copies"
        count stage "$side" "${stages[@]}" | sed "s/^/  $side:/" | grep -v '^  [AB]:RESULT'
    done
}
stages=(seed)

offline offline1 A B
offline offline2 B A

# --- Online: both sides change the store within the watcher's delay ----------

for round in 1 2 3; do
    name=online$round
    echo "== $name: both machines change the store at once"
    change A "$name" "add=A3$round-1=V0" "modify=S1$round=A3$round" "add=A3$round-2=V0" &
    a=$!
    change B "$name" "add=B3$round-1=V0" "delete=S1$((round + 3))" "add=B3$round-2=V0"
    wait "$a"
    settle "$name"
    report "$name"
done
check_sockets

# --- The program's merge of every conflict copy ------------------------------

echo "== merging the conflict copies"
# Each machine names every copy, and a dry run changes nothing.
for side in A B; do
    output=$(run "$side" "$cli" check "$(store "$side")" 2>&1)
    unnamed=$(conflict_copies "$side" | while read -r copy; do grep -qF "$copy" <<<"$output" || echo "$copy"; done)
    [ -z "$unnamed" ] || problem "arcavo-cli check on $side does not name the conflict copies:" $unnamed
done
first=$(conflict_copies A | head -n 1)
[ -n "$first" ] || problem "the divergences left no conflict copy to merge"
merge() {  # merge SIDE COPY [--dry-run]
    run "$1" "$cli" merge --password-stdin "${@:3}" "$(store "$1")" "${docs[$1]}/$2" <<<"$password" 2>&1
}
if [ -n "$first" ]; then
    before=$(cat "$(store A)" "${docs[A]}/$first" | md5sum)
    output=$(merge A "$first" --dry-run)
    status=$?
    echo "  A: arcavo-cli merge --dry-run Custa.dla $first: exit $status"
    sed 's/^/    /' <<<"$output"
    if [ "$status" -eq 4 ] && grep -qE 'comando «merge» sconosciuto|opzione sconosciuta: dry-run' <<<"$output"; then
        problem "arcavo-cli has no merge command: the conflict copies were not merged"
    else
        [ "$status" -eq 0 ] || problem "arcavo-cli merge --dry-run ended with exit status $status"
        [ "$(cat "$(store A)" "${docs[A]}/$first" 2>/dev/null | md5sum)" = "$before" ] ||
            problem "arcavo-cli merge --dry-run changed the store or the copy"
        # The copies in turn on A and on B, as two users would, each merge
        # synced before the next; a copy that a merge itself made is merged in
        # the next pass.
        for pass in 1 2 3; do
            turn=0
            for copy in $(conflict_copies A) $(conflict_copies B); do
                side=$([ $((turn % 2)) -eq 0 ] && echo A || echo B)
                [ -f "${docs[$side]}/$copy" ] || side=${peer[$side]}
                [ -f "${docs[$side]}/$copy" ] || continue
                turn=$((turn + 1))
                output=$(merge "$side" "$copy")
                status=$?
                echo "  $side: arcavo-cli merge Custa.dla $copy: exit $status"
                sed 's/^/    /' <<<"$output"
                [ "$status" -eq 0 ] || problem "arcavo-cli merge of $copy on $side ended with exit status $status"
                settle "after the merge of $copy"
            done
            [ "$turn" -eq 0 ] && break
        done
    fi
fi

# --- What both machines end with ---------------------------------------------

echo "== the end: every change reported done, in the store of each machine"
for side in A B; do
    copies=$(conflict_copies "$side" | tr '\n' ' ')
    if [ -n "$copies" ]; then
        problem "$side still has conflict copies: $copies"
    else
        # The program's own reader finds the merged store whole.
        run "$side" "$cli" check "$(store "$side")" >/dev/null 2>&1 ||
            problem "arcavo-cli check finds the store on $side damaged (exit status $?)"
    fi
    result=$(count count "$side" "${stages[@]}")
    sed "s/^/  $side:/" <<<"$result" | grep -v '^  [AB]:RESULT'
    grep -q '^RESULT lost=0 .*twice=0 unknown=0 readable=1 opens=1' <<<"$result" ||
        problem "$side: of the changes reported done, missing from the store:" \
            "$(sed -n 's/^RESULT lost=\([0-9]*\) done=\([0-9]*\) \(.*\)/\1 of \2 (\3)/p' <<<"$result")"
done
cmp -s "$(store A)" "$(store B)" || problem "the two machines end with different Custa.dla"
# Syncthing's own marker and temporaries aside (those stay after a pull cut short).
files_of() {
    (cd "${docs[$1]}" && find . -path ./.stfolder -prune -o -type f ! -name '.syncthing.*.tmp' -printf '%P\n' | sort)
}
[ "$(files_of A)" = "$(files_of B)" ] ||
    problem "the two folders hold different files: A: $(files_of A | tr '\n' ' ') B: $(files_of B | tr '\n' ' ')"

if [ ${#problems[@]} -gt 0 ]; then
    echo
    echo "${#problems[@]} problems:"
    printf '  %s\n' "${problems[@]}"
    exit 1
fi
echo "Every change reported done is in the store of both machines, and the stores are the same."

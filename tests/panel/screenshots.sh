#!/usr/bin/env bash
# Saves pictures of the palette in light and dark appearance, Chinese and
# English, from the palette host on a virtual display: plain searches, and
# the banners and layers the host's scenarios show.
#
#   bash scripts/with-peers.sh tests/panel/screenshots.sh [build-dir] [out-dir]
#
# build-dir defaults to build/asan, out-dir to build/panel-screenshots.
set -euo pipefail

build=${1:-build/asan}
out=${2:-build/panel-screenshots}
host="$build/tests/panel/lomantis_palette_host"
[ -x "$host" ] || { echo "screenshots: $host is missing; build lomantis_palette_host first" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "screenshots: no DISPLAY; run under scripts/with-peers.sh" >&2; exit 1; }
command -v import >/dev/null || { echo "screenshots: ImageMagick's import is missing (scripts/setup.sh)" >&2; exit 1; }
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

# Waits (bounded, 10 s) until the state file holds every given "key=value" line.
wait_for_state() {
  local file=$1; shift
  for _ in $(seq 1 200); do
    local all=1
    for line in "$@"; do grep -qx -- "$line" "$file" 2>/dev/null || { all=0; break; }; done
    [ "$all" = 1 ] && return 0
    sleep 0.05
  done
  echo "screenshots: the palette never showed $*" >&2
  return 1
}

# Waits (bounded, 20 s) until the state file's "shown=" line names VIEW.
wait_for_view() {
  local file=$1 view=$2
  for _ in $(seq 1 400); do
    grep -Eq "^shown=(.*,)?$view(,.*)?$" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "screenshots: the palette never showed $view" >&2
  return 1
}

# shot NAME LANGUAGE APPEARANCE MODE [QUERY [SELECT]]
# With SCENARIO and VIEW set: the host's scenario, pictured once VIEW shows.
# With INDEX set: that folder is the chosen search folder.
# With CHAT and ASK set: ASK is asked of the chat service at CHAT through the
# real client, pictured once the state file holds the line UNTIL.
shot() {
  local name=$1 language=$2 appearance=$3 mode=$4 query=${5:-} select=${6:-1}
  local state="$scratch/$name.state"
  local arguments=(--state-file "$state" --language "$language" --show "$mode")
  [ "$appearance" = dark ] && arguments+=(--dark)
  local expected=("visible=1" "mode=$mode")
  if [ -n "$query" ]; then
    arguments+=(--type "$query" --select "$select")
    expected+=("query=$query" "selected=$select")
  fi
  [ -n "${SCENARIO:-}" ] && arguments+=(--scenario "$SCENARIO")
  [ -n "${INDEX:-}" ] && arguments+=(--index-folder "$INDEX")
  [ -n "${CHAT:-}" ] && arguments+=(--chat-peer "$CHAT" --ask "$ASK")
  [ -n "${UNTIL:-}" ] && expected+=("$UNTIL")
  "$host" "${arguments[@]}" &
  local pid=$!
  if wait_for_state "$state" "${expected[@]}" && { [ -z "${VIEW:-}" ] || wait_for_view "$state" "$VIEW"; }; then
    sleep 1.0  # the fade-in (0.12 s), the animated and the settled resize (0.18 s, 0.3 s)
    local window
    window=$(xdotool search --onlyvisible --name '^(岚衡|Lomantis)$' | head -n1)
    local geometry
    # The window keeps the palette's largest height; its shape is the panel.
    geometry=$(xwininfo -shape -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
      /Width:/{w=$2} /Height:/{h=$2}
      /Window shape extents:/{split($4, p, /[x+]/); w=p[1]; h=p[2]}
      END{printf "%dx%d+%d+%d", w+48, h+48, x-24, y-24}')
    import -window root -crop "$geometry" +repage "$out/$name.png"
    echo "screenshots: $out/$name.png"
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

shot palette-zh-light zh light content 报告
shot palette-zh-dark zh dark content report
shot palette-en-light en light content report
shot palette-en-dark en dark content report
shot palette-zh-compact zh light local
shot palette-en-web-dark en dark web weather 0
shot command-mode-zh-light zh light local ">"
shot command-mode-en-dark en dark local ">" 2

# Names other programs chose: a line feed, a tab, a bell and an escape
# sequence, a right-to-left override hiding an extension, bytes that are not
# UTF-8, paragraph separators and a right-to-left name. Each row shows one line
# in the name's real order.
hostile="$scratch/hostile"
mkdir -p "$hostile"
for name in $'report\xe2\x80\xaecod.exe' $'report\nsecond line.txt' $'report\ttab\abell\e[31m.txt' \
            $'report \xff\xfe bytes.txt' $'\xe2\x80\x8freport \xd8\xaa\xd9\x82\xd8\xb1\xd9\x8a\xd8\xb1.pdf' \
            $'report\xe2\x80\xa8para\xe2\x80\xa9sep.md'; do
  : > "$hostile/$name"
done
INDEX="$hostile" shot names-untrusted-en-light en light local report
INDEX="$hostile" shot names-untrusted-zh-dark zh dark local report

echo hello > "$scratch/会议纪要 2024.txt"
SCENARIO=interpretation VIEW=interpretationBanner shot banner-interpretation-zh-light zh light local
SCENARIO=cloud VIEW=cloudBanner shot banner-cloud-zh-dark zh dark local
SCENARIO=intent VIEW=intentBanner shot banner-intent-en-light en light local
SCENARIO=actions VIEW=resultActionsMenu shot actions-snippet-zh-light zh light local
SCENARIO=file-actions VIEW=resultActionsMenu shot actions-file-en-dark en dark local
SCENARIO="details=$scratch/会议纪要 2024.txt" VIEW=fileDetailsCard shot details-zh-light zh light local
SCENARIO=ai VIEW=aiMessages shot ai-conversation-zh-dark zh dark ai
SCENARIO=ai VIEW=aiMessages shot ai-conversation-en-light en light ai
SCENARIO=confirm VIEW=aiContextConfirmation shot ai-confirmation-zh-light zh light local
SCENARIO=confirm VIEW=aiContextConfirmation shot ai-confirmation-en-dark en dark ai

# A conversation with the loopback chat service, drawn as it streams and
# once it is complete.
peer="$build/tests/support/chatpeer/tavrin_chat_peer"
if [ -x "$peer" ]; then
  coproc CHATPEER { exec "$peer"; }
  read -r _ port <&"${CHATPEER[0]}"
  answer="http://127.0.0.1:$port/answer/v1/chat/completions"
  slow="http://127.0.0.1:$port/answer-slow/v1/chat/completions"
  CHAT="$answer" ASK="怎么把两个 PDF 合并成一个？" UNTIL="aiStream=completed" shot ai-answer-zh-light zh light ai
  CHAT="$answer" ASK="How do I merge two PDF files?" UNTIL="aiStream=completed" shot ai-answer-en-dark en dark ai
  CHAT="$slow" ASK="怎么把两个 PDF 合并成一个？" UNTIL="aiStream=streaming" shot ai-streaming-zh-dark zh dark ai
  CHAT="$slow" ASK="How do I merge two PDF files?" UNTIL="aiStream=streaming" shot ai-streaming-en-light en light ai
  exec {CHATPEER[1]}>&-
  wait "$CHATPEER_PID" 2>/dev/null || true
else
  echo "screenshots: $peer is missing; no conversation pictures" >&2
fi

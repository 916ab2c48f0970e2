# Shared by scripts/run and scripts/test: a Wine prefix, a virtual display and a
# virtual microphone, each started on demand and stopped by process id.
# Source it; it defines functions and touches nothing until they are called.

stage_root=${STAGE_ROOT:-$PWD/build/stage}
stage_pids=()

stage_cleanup() {
  local pid
  for pid in "${stage_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${stage_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  stage_pids=()
  if [[ -n ${WINEPREFIX:-} ]]; then WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true; fi
}

# A Wine prefix made once and reused; wineserver is started first so that two
# Wine processes starting together do not race for it.
stage_wine() {
  export WINEPREFIX=${WINEPREFIX:-$stage_root/wineprefix}
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
  export WINEARCH=win64
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "stage: creating the Wine prefix $WINEPREFIX"
    wineboot -i >"$stage_root/wineboot.log" 2>&1 || true
    wineserver -w || true
  fi
  wineserver -p 2>/dev/null || true
  # Start Wine's background services now, with their output in a file: started by
  # a later process they would inherit its pipes and hold them open. The same call
  # turns off the crash dialog, so that a crashing program ends at once with its
  # backtrace on standard error instead of waiting for a click on the display.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >"$stage_root/wine-services.log" 2>&1 </dev/null || true
}

# A virtual display when there is none.
stage_display() {
  if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 90 120); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then break; fi
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$stage_root/xvfb.log" 2>&1 &
  stage_pids+=($!)
  export DISPLAY=":$n"
  local i
  for i in $(seq 50); do
    if [[ -e /tmp/.X11-unix/X$n ]]; then return 0; fi
    sleep 0.1
  done
  echo "stage: Xvfb did not start" >&2
  return 1
}

# A PulseAudio daemon of our own with a null sink whose monitor is the default
# source: what is played into the sink is what the program's microphone hears.
stage_microphone() {
  export XDG_RUNTIME_DIR=$stage_root/pulse-runtime
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit --system=false \
    --use-pid-file=no -n \
    --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=sonarel_sink rate=48000" \
    --load="module-always-sink" \
    >"$stage_root/pulseaudio.log" 2>&1 &
  stage_pids+=($!)
  local i
  for i in $(seq 100); do
    if pactl info >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
  pactl set-default-sink sonarel_sink
  pactl set-default-source sonarel_sink.monitor
}

# A PulseAudio daemon of its own for recording what this computer plays, in the folder
# $1: the output "Speakers" (null sink sonarel_speakers, the default sink) and a room
# microphone that hears nothing (null source sonarel_room, the default source), so that
# sound of the output cannot reach a recording through the microphone. With $2 =
# no-monitor the output's monitor is renamed, so that no input says it records the output.
# Sets system_sound_server (for PULSE_SERVER) and system_sound_pid; touches no other
# PulseAudio setting of the caller.
stage_system_sound() {
  local dir=$1 variant=${2:-}
  mkdir -p "$dir/runtime"
  chmod 700 "$dir/runtime"
  system_sound_server=unix:$dir/runtime/pulse/native
  XDG_RUNTIME_DIR=$dir/runtime pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --system=false --use-pid-file=yes -n \
    --load="module-native-protocol-unix" \
    --load="module-cli-protocol-unix" \
    --load="module-null-sink sink_name=sonarel_speakers rate=48000 sink_properties=device.description=Speakers" \
    --load="module-null-source source_name=sonarel_room description=Room" \
    >"$dir/pulseaudio.log" 2>&1 &
  system_sound_pid=$!
  local i
  for i in $(seq 100); do
    if PULSE_SERVER=$system_sound_server pactl info >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
  PULSE_SERVER=$system_sound_server pactl set-default-sink sonarel_speakers
  PULSE_SERVER=$system_sound_server pactl set-default-source sonarel_room
  if [[ $variant == no-monitor ]]; then
    # pacmd finds the daemon through the runtime folder's pid file.
    XDG_RUNTIME_DIR=$dir/runtime pacmd update-source-proplist sonarel_speakers.monitor \
      device.description=Speakers-feed >/dev/null
  fi
}

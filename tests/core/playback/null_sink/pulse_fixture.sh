#!/bin/sh
# Starts or stops a private PulseAudio daemon with one null sink for the sound
# checks. Its runtime folder, home and socket live under the given folder, and
# it is stopped by the PID recorded at start. A daemon that cannot start leaves
# no socket behind, and the tests then skip with the log's reason.
set -u
action=$1
dir=$2
case "$action" in
start)
  # A daemon left by an interrupted run is stopped first.
  [ -f "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null
  rm -rf "$dir"
  mkdir -p "$dir/run" "$dir/home"
  chmod 700 "$dir/run"
  if ! command -v pulseaudio >/dev/null 2>&1; then
    echo "pulseaudio is not installed" > "$dir/reason"
    exit 0
  fi
  XDG_RUNTIME_DIR="$dir/run" HOME="$dir/home" setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disable-shm=yes --log-target=stderr \
    -L "module-native-protocol-unix socket=$dir/run/native auth-anonymous=1" \
    -L "module-null-sink sink_name=ov_null rate=48000 channels=2" \
    < /dev/null > "$dir/daemon.log" 2>&1 &
  echo $! > "$dir/pid"
  i=0
  while [ $i -lt 100 ]; do
    if PULSE_SERVER="unix:$dir/run/native" pactl info > /dev/null 2>&1; then
      echo "ready" > "$dir/ready"
      exit 0
    fi
    sleep 0.1
    i=$((i + 1))
  done
  echo "the daemon did not answer: $(tail -n 3 "$dir/daemon.log" | tr '\n' ' ')" > "$dir/reason"
  kill "$(cat "$dir/pid")" 2>/dev/null
  exit 0
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null
    rm -f "$dir/pid"
  fi
  exit 0
  ;;
esac
echo "usage: pulse_fixture.sh start|stop <folder>" >&2
exit 2

#!/usr/bin/env bash
# Synthesises the game's sound effects into data/sounds (Ogg Vorbis, mono, 44.1 kHz) with sox.
# Soft, short and rounded: plucked and sine tones with quick fades, no hard edges,
# each normalised to its own quiet peak (the sound types' volumes in
# data/properties/resources/sounds.xml then balance them).
#   tools/sound_gen/make_sounds.sh [OUT_DIR]
# Needs sox with libsox-fmt-all (Vorbis output).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/data/sounds}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# mk NAME PEAK_DB VOICES SOX_EFFECTS...: renders VOICES channels from silence (the effects
# mix them down with `remix -`), shapes the tail, normalises to PEAK_DB and encodes.
mk() {
  local name=$1 peak=$2 ch=$3
  shift 3
  sox -r 44100 -c "$ch" -n "$tmp/$name.wav" "$@" gain -8 highpass 60 lowpass 7000 gain -n "$peak"
  # Trailing silence off, a 5 ms fade in against clicks.
  sox "$tmp/$name.wav" -C 4 "$out/$name.ogg" reverse silence 1 0.002 -70d reverse fade q 0.005
}

# --- Pieces on the table -------------------------------------------------------------
# A piece landing on the table at the start: tiny, airy, heard many times over.
mk element_arrive -20 2 synth 0.07 sine 1320 sine 1980 remix - fade q 0.003 0.07 0.06 lowpass 5000
# Picking up: a soft rising pop.
mk element_pickup -9 1 synth 0.1 sine 420:880 remix - fade q 0.004 0.1 0.08 lowpass 3000
# Putting down without a join: a muted wooden tap.
mk element_put -10 2 synth 0.14 pluck 196 pluck 392 remix - fade 0 0.14 0.12 lowpass 1600
# Turning: a short swish with a small tick.
mk element_rotation -11 2 synth 0.16 pinknoise sine 900:1300 remix - bandpass 1800 1.2q fade h 0.04 0.16 0.1
# A turn that is not allowed: two low muted bumps.
mk element_rotation_wrong -10 2 synth 0.1 sine 233 sine 185 delay 0 0.12 remix - fade q 0.005 0.22 0.06 lowpass 900
# Joins: a snap and a chime that grows with the size of the join.
mk element_connection_low -8 2 synth 0.45 pluck G4 pluck G5 remix - fade 0 0.45 0.35 lowpass 4000
mk element_connection_med -8 3 synth 0.6 pluck C5 pluck E5 pluck G5 delay 0 0.06 0.12 remix - fade 0 0.6 0.4 lowpass 5000 reverb 20
mk element_connection_high -7 4 synth 0.9 pluck C5 pluck E5 pluck G5 pluck C6 delay 0 0.05 0.1 0.15 remix - fade 0 0.9 0.6 lowpass 6000 reverb 30
# The frame is complete: a bright arpeggio.
mk border -6 5 synth 1.4 pluck C5 pluck E5 pluck G5 pluck C6 pluck E6 delay 0 0.07 0.14 0.21 0.28 remix - fade 0 1.4 0.9 lowpass 5000 reverb 40
# The puzzle is complete: an arpeggio climbing two octaves into a ringing chord.
mk level_win -5 8 synth 3.2 pluck C4 pluck G4 pluck C5 pluck E5 pluck G5 pluck C6 pluck E6 pluck G6 \
   delay 0 0.09 0.18 0.27 0.36 0.45 0.54 0.63 remix - fade 0 3.2 2 lowpass 4500 reverb 60 50 80
# A tool switched off: two falling soft notes.
mk tools_off -14 2 synth 0.1 sine 880 sine 660 delay 0 0.09 remix - fade q 0.004 0.19 0.08 lowpass 3000
# Held groups gathering at the pointer: a soft breath of air.
mk groups_arrive -16 2 synth 0.4 pinknoise sine 300:600 remix - bandpass 900 1.5q fade h 0.15 0.4 0.22
# The pocket sliding open and closed.
mk use_pocket -12 1 synth 0.18 sine 300:700 remix - fade q 0.01 0.18 0.12 lowpass 2500
mk close_pocket -12 1 synth 0.18 sine 700:300 remix - fade q 0.01 0.18 0.12 lowpass 2500

# --- Interface --------------------------------------------------------------------------
mk button_press -10 2 synth 0.06 pluck A5 sine 1760 remix - fade 0 0.06 0.05 lowpass 4000
mk button_over -22 1 synth 0.035 sine 1760 remix - fade q 0.003 0.035 0.03
mk button_disabled -14 1 synth 0.09 sine 160 remix - fade q 0.005 0.09 0.07 lowpass 800
mk check_on -11 1 synth 0.07 pluck E6 remix - fade 0 0.07 0.05 lowpass 5000
mk check_off -11 1 synth 0.07 pluck A5 remix - fade 0 0.07 0.05 lowpass 4000
mk slider -20 1 synth 0.03 sine 2400 remix - fade q 0.002 0.03 0.025
mk scroll -20 1 synth 0.03 sine 2000 remix - fade q 0.002 0.03 0.025
mk tab_select -12 2 synth 0.12 pluck D6 sine 1175 remix - fade 0 0.12 0.1 lowpass 5000
mk puzzle_selection -10 2 synth 0.7 pluck G5 pluck D6 delay 0 0.07 remix - fade 0 0.7 0.5 reverb 30
mk window_open -16 3 synth 0.45 sine 523 sine 659 sine 784 delay 0 0.05 0.1 remix - fade q 0.02 0.45 0.3
mk window_close -16 3 synth 0.4 sine 784 sine 659 sine 523 delay 0 0.05 0.1 remix - fade q 0.02 0.4 0.28

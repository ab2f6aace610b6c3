#!/usr/bin/env bash
# Makes every sound clip of the game into assets/sounds/ as small mono Ogg Vorbis files:
# effects and music synthesised with sox, voice lines spoken by espeak-ng.
# For developers only: the clips are committed, so builds and CI never run this.
# Running it again rewrites the same clips.
set -euo pipefail
cd "$(dirname "$0")/.."

tools=(sox libsox-fmt-base espeak-ng)
missing=()
for package in "${tools[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

out=assets/sounds
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=22050
raw=(-r "$rate" -c 1 -b 16)
# Vorbis quality 1 keeps speech and soft synth clean at about 40 kbit/s mono.
quality=(-C 1)

# tone FILE SECONDS SOX-EFFECTS...: a fresh clip from the synth.
tone() {
  local file=$1 seconds=$2
  shift 2
  sox -n "${raw[@]}" "$work/$file" synth "$seconds" "$@"
}

# finish NAME INPUTS...: joins the inputs, evens the level and writes the committed clip.
finish() {
  local name=$1
  shift
  sox "$@" "${raw[@]}" "$work/$name.joined.wav"
  sox "$work/$name.joined.wav" "${quality[@]}" "$out/$name.ogg" gain -n -1
}

# Note frequencies (Hz) used by the chimes and the music.
declare -A hz=(
  [C3]=130.81 [D3]=146.83 [E3]=164.81 [F3]=174.61 [G3]=196.00 [A3]=220.00 [B3]=246.94
  [C4]=261.63 [D4]=293.66 [E4]=329.63 [F4]=349.23 [G4]=392.00 [A4]=440.00 [B4]=493.88
  [C5]=523.25 [D5]=587.33 [E5]=659.25 [F5]=698.46 [G5]=783.99 [A5]=880.00 [B5]=987.77
  [C6]=1046.50 [E6]=1318.51 [G6]=1567.98
)

# bell FILE NOTE SECONDS: a soft bell-like note (sine with a quiet octave, quick attack, long fade).
bell() {
  local file=$1 note=$2 seconds=$3
  local f=${hz[$note]}
  sox -n "${raw[@]}" "$work/$file.a.wav" synth "$seconds" sine "$f" fade q 0.005 "$seconds" "$seconds"
  sox -n "${raw[@]}" "$work/$file.b.wav" synth "$seconds" sine "$(awk -v f="$f" 'BEGIN { print f * 2 }')" \
    fade q 0.003 "$seconds" "$seconds" gain -12
  sox -m "$work/$file.a.wav" "$work/$file.b.wav" "$work/$file"
}

# ---- Button tap: a short bright click.
tone tap.wav 0.05 sine 1700:900 fade q 0.001 0.05 0.045 lowpass 5000
finish tap "$work/tap.wav"

# ---- Dice roll: a rattle of small knocks that slows down.
dice_parts=()
gaps=(0.035 0.04 0.03 0.05 0.045 0.06 0.07 0.09 0.12)
for i in "${!gaps[@]}"; do
  centre=$((1800 + (i % 3) * 600))
  sox -n "${raw[@]}" "$work/dice$i.wav" synth 0.025 whitenoise band "$centre" 1200 \
    fade q 0.001 0.025 0.022 gain "-$(( (i % 4) * 2 ))" pad 0 "${gaps[$i]}"
  dice_parts+=("$work/dice$i.wav")
done
finish dice "${dice_parts[@]}"

# ---- Token step: a soft wooden tock.
tone move.wav 0.09 sine 520:260 fade q 0.002 0.09 0.08 lowpass 2500
finish move "$work/move.wav"

# ---- Kill: a falling knock-down.
tone kill_a.wav 0.45 triangle 620:110 fade q 0.005 0.45 0.35 lowpass 1800
tone kill_b.wav 0.45 brownnoise fade q 0.002 0.45 0.42 lowpass 900 gain -8
sox -m "$work/kill_a.wav" "$work/kill_b.wav" "$work/kill.wav"
finish kill "$work/kill.wav"

# ---- Token home: a rising major arpeggio.
home_parts=()
for note in C5 E5 G5; do
  bell "home_$note.wav" "$note" 0.11
  home_parts+=("$work/home_$note.wav")
done
bell home_C6.wav C6 0.5
home_parts+=("$work/home_C6.wav")
finish home "${home_parts[@]}"

# ---- Your turn: a bright two-note chime, then the words. The cue plays quietly, so the clip is loud.
bell your_turn_1.wav G5 0.14
bell your_turn_2.wav C6 0.35
espeak-ng -v en-us+f3 -s 155 -w "$work/your_turn_voice.raw.wav" "Your turn!"
sox "$work/your_turn_voice.raw.wav" "${raw[@]}" "$work/your_turn_voice.wav"
finish your_turn "$work/your_turn_1.wav" "$work/your_turn_2.wav" "$work/your_turn_voice.wav"

# ---- Another player's turn: a gentle falling two-note chime.
bell other_turn_1.wav E5 0.14
bell other_turn_2.wav C5 0.4
finish other_turn "$work/other_turn_1.wav" "$work/other_turn_2.wav"

# ---- Turn timer: exactly one second of tick and tock, so it loops without a seam.
tone tick.wav 0.03 sine 2100 fade q 0.001 0.03 0.025 pad 0 0.47
tone tock.wav 0.03 sine 1500 fade q 0.001 0.03 0.025 pad 0 0.47
finish clock "$work/tick.wav" "$work/tock.wav"

# ---- Voice lines.
speak() {
  local name=$1 text=$2
  espeak-ng -v en-us+f3 -s 150 -p 55 -w "$work/$name.raw.wav" "$text"
  sox "$work/$name.raw.wav" "${raw[@]}" "$work/$name.wav" silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse
  finish "$name" "$work/$name.wav"
}
speak so_good "So good!"
speak oh_no "Oh no!"
speak be_quick "Be quick!"
speak you_missed_it "You missed it!"
speak token_turn "Move your token."

# ---- Background music: sixteen seconds of plucked chords over a soft bass, C Am F G twice,
# the second time with a higher melody. Each beat is half a second.
beat=0.5
music_parts=()
progression=(C Am F G C Am F G)
declare -A bass=([C]=C3 [Am]=A3 [F]=F3 [G]=G3)
declare -A arp_low=([C]="C4 E4 G4 E4" [Am]="A3 C4 E4 C4" [F]="F3 A3 C4 A3" [G]="G3 B3 D4 B3")
declare -A arp_high=([C]="E5 G5 C5 G5" [Am]="C5 E5 A4 E5" [F]="A4 C5 F5 C5" [G]="B4 D5 G5 D5")
n=0
for bar in "${!progression[@]}"; do
  chord=${progression[$bar]}
  if ((bar < 4)); then notes=(${arp_low[$chord]}); else notes=(${arp_high[$chord]}); fi
  for step in 0 1 2 3; do
    note=${notes[$step]}
    sox -n "${raw[@]}" "$work/m$n.note.wav" synth "$beat" pluck "${hz[$note]}" fade q 0.005 "$beat" 0.2 gain -6
    if ((step == 0)); then
      sox -n "${raw[@]}" "$work/m$n.bass.wav" synth "$beat" sine "${hz[${bass[$chord]}]}" fade q 0.02 "$beat" 0.25 gain -9
    else
      sox -n "${raw[@]}" "$work/m$n.bass.wav" synth "$beat" sine "${hz[${bass[$chord]}]}" fade q 0.05 "$beat" 0.25 gain -15
    fi
    sox -m "$work/m$n.note.wav" "$work/m$n.bass.wav" "$work/m$n.wav"
    music_parts+=("$work/m$n.wav")
    n=$((n + 1))
  done
done
sox "${music_parts[@]}" "${raw[@]}" "$work/music.joined.wav"
sox "$work/music.joined.wav" -C 0 "$out/music.ogg" lowpass 3500 gain -n -3

du -ch "$out"/*.ogg | tail -n 1

#!/usr/bin/env bash
# Makes the how-to-play clip, assets/video/howto.mp4, from our own pictures and voice: the board,
# a dice and a token drawn from the SVG files in assets/sprites by rsvg-convert, put together and
# animated by ffmpeg, with a spoken line from espeak-ng. Portrait 360 x 640, under 1 MB.
# For developers only: the clip is committed, so builds and CI never run this.
# Running it again rewrites the clip.
set -euo pipefail
cd "$(dirname "$0")/.."

tools=(ffmpeg librsvg2-bin espeak-ng fonts-dejavu-core)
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

out=assets/video
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sprites=assets/sprites
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
seconds=8

rsvg-convert -w 340 -h 340 "$sprites/board/board.svg" -o "$work/board.png"
rsvg-convert -w 360 -h 640 "$sprites/board/background.svg" -o "$work/background.png"
rsvg-convert -w 26 -h 36 "$sprites/board/token_red.svg" -o "$work/token.png"
for face in 1 2 3 4 5 6; do
  rsvg-convert -w 90 -h 90 "$sprites/$face.svg" -o "$work/dice_$face.png"
done

espeak-ng -v en-us -s 150 -w "$work/voice.wav" \
  "Tap the dice to roll. Move a token by the number you rolled. Bring all four tokens home to win."

# Each dice face shows for one second, then the next; a red token walks five cells of the red
# track from the second second to the sixth.
dice_inputs=()
previous="[scene]"
for face in 1 2 3 4 5 6; do
  dice_inputs+=(-loop 1 -i "$work/dice_$face.png")
done
filter="[0:v]scale=360:640,setsar=1[bg];[bg][1:v]overlay=10:150[withboard];"
filter+="[withboard][2:v]overlay=x='if(lt(t,2),58,if(lt(t,6),58+(t-2)*22.7,149))':y=322[scene];"
for face in 1 2 3 4 5 6; do
  input=$((face + 2))
  start=$(( (face - 1) ))
  next="[dice$face]"
  filter+="${previous}[$input:v]overlay=135:515:enable='between(mod(t,6),$start,$((start + 1)))'${next};"
  previous=$next
done
filter+="${previous}drawtext=fontfile=$font:text='How to play':fontsize=34:fontcolor=white:x=(w-text_w)/2:y=60:borderw=2:bordercolor=0x00000080,format=yuv420p[video]"

ffmpeg -y -hide_banner -loglevel error \
  -loop 1 -i "$work/background.png" \
  -loop 1 -i "$work/board.png" \
  -loop 1 -i "$work/token.png" \
  "${dice_inputs[@]}" \
  -i "$work/voice.wav" \
  -filter_complex "$filter" \
  -map "[video]" -map 9:a -t "$seconds" -r 24 \
  -c:v libx264 -preset slow -crf 30 -pix_fmt yuv420p -profile:v main \
  -c:a aac -b:a 32k -ac 1 -ar 22050 -af "apad" \
  -movflags +faststart "$out/howto.mp4"

size=$(stat -c %s "$out/howto.mp4")
echo "wrote $out/howto.mp4 ($size bytes)"
if ((size >= 1048576)); then
  echo "the clip is 1 MB or more; lower the quality" >&2
  exit 1
fi

#!/usr/bin/env bash
# Makes the sound tests' files from synthesised tones: the raw PCM each encoder is given, and the
# WAVE (PCM, mu-law, IMA ADPCM), MP3 and Ogg Vorbis files made from it.
#   make_test_sounds.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

# One second of two tones, one per channel, well below full scale; and a mono sweep.
sox -q -n -r 44100 -c 2 -b 16 -e signed -t raw tone44s.raw synth 1 sine 440 sine 660 gain -6
sox -q -n -r 22050 -c 1 -b 16 -e signed -t raw tone22m.raw synth 0.5 sine 300-2000 gain -6
sox -q -n -r 11025 -c 1 -b 8 -e unsigned -t raw tone11m8.raw synth 0.25 sine 500 gain -6

raw() { sox -q -t raw "$@"; }
raw -r 44100 -c 2 -b 16 -e signed tone44s.raw -t wav pcm16s.wav
raw -r 11025 -c 1 -b 8 -e unsigned tone11m8.raw -t wav pcm8m.wav
raw -r 22050 -c 1 -b 16 -e signed tone22m.raw -t wav -e u-law mulaw.wav
raw -r 22050 -c 1 -b 16 -e signed tone22m.raw -t wav -e ima-adpcm ima.wav
lame --quiet -b 128 pcm16s.wav tone.mp3
# The same sound between an ID3v2 and an ID3v1 tag.
lame --quiet -b 128 --add-id3v2 --pad-id3v2-size 300 --tt "Tone" --ta "Nolvy" pcm16s.wav tagged.mp3
oggenc -Q -q 6 -o tone44s.ogg pcm16s.wav
raw -r 22050 -c 1 -b 16 -e signed tone22m.raw -t wav mono22.wav
oggenc -Q -q 4 -o tone22m.ogg mono22.wav
rm -f mono22.wav

# Longer than the six-second ring of a stream: nine seconds of a mono WAVE and eight of a stereo
# Ogg Vorbis, each a tone whose pitch rises steadily, for the streams played under Wine.
sox -q -n -r 22050 -c 1 -b 16 -e signed -t wav long22m.wav synth 9 sine 200-800 gain -6
sox -q -n -r 44100 -c 2 -b 16 -e signed -t wav long44s.wav synth 8 sine 300-600 sine 450-900 gain -6
oggenc -Q -q 2 -o long44s.ogg long44s.wav
rm -f long44s.wav

// Shared pieces of the movie tests: log capture, test movies written to files, and frame checks.
#pragma once

#include <string>

#include "image/color_data.h"
#include "movie_maker.h"

// While the capture runs, log lines go to it only (CR LF back to LF).
void StartMovieLogCapture();
void StopMovieLogCapture();
bool MovieLogged(const std::string& text);
const std::string& MovieLog();

// Writes the movie's file into the test's folder under `name`; returns the path.
std::string WriteTestMovie(const std::string& name, const TestMovie& movie);

// The frame number whose mark level the image's top band shows, or -1 when none is close.
int ShownFrame(const GraphImage& image, const TestMovie& movie);
// Whether the image shows the source frame within the codec's error: no colour channel further off
// than kCodecPeakError (ringing at the hard block edges of the test frames) and on average no more
// than kCodecMeanError.
bool MatchesFrame(const GraphImage& image, const SourceFrame& frame);
constexpr int kCodecPeakError = 32;
constexpr double kCodecMeanError = 3.0;

// 10 log10(signal energy / error energy) of `samples` 16-bit little-endian samples against the
// movie's sound source from sample `first` on (silence past its end); 1000 when they agree.
double SoundTrackSnr(const uint8_t* pcm, size_t samples, const TestMovie& movie, size_t first);
// What the sound track's lossy coding keeps of the tone at the least (it gives about 40 dB).
constexpr double kTrackMinSnr = 20.0;

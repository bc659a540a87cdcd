// Support of the graphics tests under Wine: starting the library with its window and a known
// background colour, and checking what the X screen shows (a screenshot taken with the X tools,
// compared by pixel).
#pragma once

#include <cstdint>

constexpr int kRed = 0x20, kGreen = 0x80, kBlue = 0xC0;

// Window mode, the test title and background colour, no input or sound device; software rendering
// asked for before start-up when software is 1. Returns Api_InitLibrary's result.
int StartGraphicsLibraryForTest(int software);
// Pumps the window's messages a few times with short sleeps between.
void Pump(int times);
// How the background colour is to reach the window before the X screen is looked at.
enum class ClearRoute {
    Present,       // a cleared back screen is presented a few times
    ThroughFront,  // the front screen is cleared (the draw target stays the front screen)
    AlreadyShown,  // nothing is drawn: the caller's own steps must have shown it
};
// Brings the background colour to the window by route, then compares the middle and two corners of
// the client area on the X screen with it.
void ExpectClientAreaShowsClearColour(const char* what, ClearRoute route = ClearRoute::Present);
// Reads the X screen once (the main window kept on top): the colour 0xRRGGBB at each point of the
// client area into out. False when there is no screenshot.
bool ReadClientAreaColours(const int (*points)[2], int count, uint32_t* out);

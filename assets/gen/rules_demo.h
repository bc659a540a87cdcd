// The rules explanation's game (demo0), planned page by page on the rules engine so that each rule
// happens while the page that explains it is fully shown. No state of its own: it plays on the
// engine's records through demo_player. Called by make_demos.
#pragma once

// Plays the explanation's frames on the engine, on which a live game was just begun: 0 with the
// engine after frame 7198, or -1 when the colours of this game's seed do not lend themselves to
// every page.
int PlayRulesDemoGame();

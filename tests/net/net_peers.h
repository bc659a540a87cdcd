// Test support for the network tests under Wine: the loopback peers that tests/net/with_peers.sh
// starts (their ports come in the environment), a capture of the log, and pumping the way the
// message pump does until something holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// The port in the environment variable, or -1 when the test was not started through with_peers.sh.
int PeerPort(const char* variable);
int FramePeerPort();
int HttpPeerPort();

// While the capture runs, log lines go to it only.
void StartNetLogCapture();
void StopNetLogCapture();
bool NetLogged(const std::string& text);
const std::string& NetLogText();

// One pass of the network pollers in the order the message pump runs them.
void PumpNetworkOnce();
// Pumps until done() holds or ms milliseconds have passed; done()'s last value.
bool PumpUntil(const std::function<bool()>& done, unsigned ms = 5000);

// Byte i of a served file and of the peer's payloads: (i * 31 + 7 + 53 * seed) mod 256; the
// server's "own-<seed>.bin" files have seeds of their own, everything else seed 0.
Bytes PatternBytes(size_t size, int seed = 0);

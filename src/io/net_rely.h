// Reliable UDP: a thin layer for datagram sockets with the flag set. Every framed datagram it
// sends is {CRC-32 of bytes 4.., type, sequence id} + payload (type 1 data, 2 acknowledgement
// list of 32-bit ids; type 0, payload at offset 8, is accepted but never sent), kept in a resend
// queue and sent again every 3 seconds until acknowledged; receivers acknowledge in batches at
// most once a second per peer (every id received, a duplicate again, since its acknowledgement
// may have been lost) and deliver each id once (the last 4096 ids of each peer are known).
// The peer list is capped (kRelyMaxPeers): a new peer beyond it replaces the one silent longest.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kRelyMaxPeers = 256;
// The ids of each peer known as delivered, and waiting for an acknowledgement: the last this many.
constexpr size_t kRelyIdWindow = 4096;

int32_t Rely_SendReliable(int32_t socket, const char* address, int32_t port, int32_t buffer, int32_t size);
// The payload to deliver (and its length), or null to drop the datagram.
const uint8_t* Rely_Receive(int32_t socket, const uint8_t* datagram, size_t length, const char* address,
                            int32_t port, size_t* payloadLength);
void Rely_Resend();
// Forgets peers and queued datagrams (shutdown, tests).
void Rely_Reset();
int32_t Rely_QueueLength();
int32_t Rely_PeerCount();
// Test hook: the intervals in seconds (3 and 1 by default).
void Rely_SetIntervals(float resend, float acknowledge);

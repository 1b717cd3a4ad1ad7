// Messages between zlvVM's tests and their second process (zlvvm_peer.exe).
#ifndef PEER_PROTOCOL_H
#define PEER_PROTOCOL_H

#include <windows.h>

const UINT kHello = WM_APP + 1;         // peer -> test, once, kHelloSize pattern bytes
const UINT kEcho = WM_APP + 2;          // test -> peer: answer by send
const UINT kEchoed = WM_APP + 3;        // peer -> test: the data reversed
const UINT kPostEcho = WM_APP + 4;      // test -> peer: answer by post
const UINT kPostAndLeave = WM_APP + 5;  // test -> peer: answer by post, drop the mailbox, end
const UINT kQuit = WM_APP + 9;          // test -> peer: end (zlvVM or plain message)
const int kHelloSize = 1000;

// Bytes that include 0x00, 0x5C and 0xFF and differ from their reverse.
inline void PeerPattern(BYTE *out, int n)
{
    for (int i = 0; i < n; i++)
        out[i] = (BYTE)(i * 7 + 3 + i / 251);
}

#endif

#pragma once
// The NetWare workstation shell's int 21h request functions (E0h-F3h), as
// far as a test needs them: when loaded it records every request packet
// and answers with a chosen completion code, and Get Connection Number
// (DCh) with its connection; when not loaded, DOS answers AL = 00h for the
// unknown function.
#include <stdint.h>

#include <vector>

namespace sim {

// A request is its 16-bit length word and that many bytes; longer claims
// are cut here, so a bad length word cannot run far past the packet.
constexpr uint16_t kNetWareMaxRequest = 512;

struct NetWareShell {
    bool loaded = false;
    uint8_t completionCode = 0x00;
    // Copied into the reply packet after its length word, as much as the
    // length word (the reply buffer's size) allows.
    std::vector<uint8_t> replyData;

    struct Request {
        uint8_t function;
        std::vector<uint8_t> packet;  // with its length word
    };
    std::vector<Request> requests;  // only while loaded
    int calls = 0;                  // every call, loaded or not
    uint8_t connection = 1;         // what DCh answers while loaded
    int connectionAsked = 0;        // DCh calls, loaded or not

    uint8_t Call(uint8_t function, const void* request, void* reply);
    uint8_t ConnectionNumber();
};

}  // namespace sim

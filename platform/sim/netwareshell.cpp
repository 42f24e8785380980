#include "platform/sim/netwareshell.h"

#include <stddef.h>

namespace sim {

uint8_t NetWareShell::Call(uint8_t function, const void* request, void* reply) {
    calls++;
    if (!loaded) return 0x00;
    Request r;
    r.function = function;
    if (request != nullptr) {
        const uint8_t* in = static_cast<const uint8_t*>(request);
        uint16_t length = static_cast<uint16_t>(in[0] | (in[1] << 8));
        if (length > kNetWareMaxRequest) length = kNetWareMaxRequest;
        r.packet.assign(in, in + 2 + length);
    }
    requests.push_back(r);
    if (reply != nullptr) {
        uint8_t* out = static_cast<uint8_t*>(reply);
        size_t room = static_cast<size_t>(out[0] | (out[1] << 8));
        for (size_t i = 0; i < room && i < replyData.size(); i++) out[2 + i] = replyData[i];
    }
    return completionCode;
}

uint8_t NetWareShell::ConnectionNumber() {
    connectionAsked++;
    return loaded ? connection : 0x00;
}

}  // namespace sim

// Putting notifications together.
#pragma once

#include <vector>

#include "pe_gs.h"
#include "platform/group_daemon/daemon.h"

namespace qz::group_daemon {

enum class Request : uint16_t {
    init = 1,
    join = 2,
    change_state = 3,
    provider_message = 4,
    leave = 5,
    expel = 6,
    subscribe = 8,
    unsubscribe = 9,
    vote = 10,
    change_attributes = 12,
    goodbye = 13,
};

enum class Field : uint32_t {
    protocol_token = 0x1,
    phase = 0x2,
    proposer = 0x4,
    whats_changed = 0x8,
    current_providers = 0x10,
    changing_providers = 0x20,
    leave_info = 0x40,
    current_state = 0x100,
    proposed_state = 0x200,
    provider_message = 0x800,
};

constexpr uint16_t initial_setup = PE_GS_NOTIFICATION_RESERVED_2;
constexpr uint16_t adapter_information = PE_GS_NOTIFICATION_RESERVED_3;

// The values one after the other, each as it lies in memory.
template <class... Values>
std::string pack(const Values&... values) {
    std::string bytes;
    (bytes.append(text_of(bytes_at(&values, sizeof values))), ...);
    return bytes;
}

// A string or a vector behind its number of items.
template <class Items>
std::string counted(const Items& items) {
    return pack(static_cast<uint32_t>(items.size()))
        .append(text_of(bytes_at(items.data(), std::span{items}.size_bytes())));
}

struct Fields {
    uint32_t present = 0;
    std::string bytes;

    void add(Field id, const std::string& data) {
        present |= static_cast<uint32_t>(id);
        bytes += pack(id) + counted(data);
    }
};

// Every body begins with the type once more.
inline void notify(Client& client, uint16_t type, const std::string& rest) {
    const std::string body = pack(uint32_t{type}) + rest;
    client.outbox +=
        client.greeted ? pack(type, uint16_t{}) + counted(body) : pack(type, static_cast<uint16_t>(body.size())) + body;
}

}  // namespace qz::group_daemon

#include "foundation/PurgeClient.h"

#include <algorithm>
#include <vector>

namespace {

// Never destroyed: clients that outlive static destruction still leave it safely.
std::vector<PurgeClient*>& Clients()
{
    static auto* clients = new std::vector<PurgeClient*>;
    return *clients;
}

}  // namespace

PurgeClient::PurgeClient() { PurgeClientList::Add(this); }

PurgeClient::~PurgeClient() { PurgeClientList::Remove(this); }

void PurgeClientList::Add(PurgeClient* client) { Clients().insert(Clients().begin(), client); }

void PurgeClientList::Remove(PurgeClient* client)
{
    auto& list = Clients();
    auto it = std::find(list.begin(), list.end(), client);
    if (it != list.end())
        list.erase(it);
}

int32_t PurgeClientList::Purge(int32_t attempt, int32_t bytes)
{
    int32_t result = 0;
    // The count is read again every step: a client may leave the list while it frees.
    for (std::size_t i = 0; i < Clients().size(); ++i) {
        result |= Clients()[i]->FreeMemory(attempt, bytes);
        if (result == 0 && i < Clients().size())
            result |= Clients()[i]->CanFreeMore();
    }
    return result;
}

std::size_t PurgeClientList::Count() { return Clients().size(); }

PurgeClient* PurgeClientList::At(std::size_t i) { return i < Clients().size() ? Clients()[i] : nullptr; }

void PurgeClientList::Reset() { Clients().clear(); }

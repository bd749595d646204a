#pragma once
// Holders of memory that give some back when an allocation fails, asked in turn by one global list.

#include <cstddef>
#include <cstdint>

class PurgeClient {
public:
    // Enters the list at its front.
    PurgeClient();
    PurgeClient(const PurgeClient&) = delete;
    PurgeClient& operator=(const PurgeClient&) = delete;
    // Leaves the list.
    virtual ~PurgeClient();

    // Frees memory for a failed allocation of `bytes`, tried for the `attempt`-th time (from 1);
    // non-zero when something was freed.
    virtual int32_t FreeMemory(int32_t attempt, int32_t bytes) = 0;
    // Non-zero while the client holds something it could free.
    virtual int32_t CanFreeMore() = 0;
};

class PurgeClientList {
public:
    // Asks every client, newest first, to free memory; while none has answered yet, also whether it
    // could free more. Non-zero when any client freed or can free something.
    static int32_t Purge(int32_t attempt, int32_t bytes);
    static std::size_t Count();
    static PurgeClient* At(std::size_t i);
    // Tests: forgets every client.
    static void Reset();

private:
    friend class PurgeClient;
    static void Add(PurgeClient* client);
    static void Remove(PurgeClient* client);
};

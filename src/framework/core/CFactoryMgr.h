#pragma once
// Factory manager: for every kind a chain of installed factories, the newest first.

#include <unordered_map>

#include "framework/core/CNotifier.h"

// One link of a kind's chain: the factory (not owned) and the next-older entry (owned).
struct FactoryEntry {
    void* factory = nullptr;
    FactoryEntry* next = nullptr;
    ~FactoryEntry() { delete next; }
};

class CFactoryMgr : public CNotifier {
    PWR_DECLARE_CLASS()
public:
    CFactoryMgr();
    CFactoryMgr(const CFactoryMgr&) = delete;
    CFactoryMgr& operator=(const CFactoryMgr&) = delete;
    ~CFactoryMgr() override;

    void InstallFactory(long kind, void* factory);
    void* GetFactory(long kind);
    void* GetNextFactory(long kind, const void* factory);
    void RemoveFactory(long kind, void* factory);

    template <class F>
    F* Get(long kind)
    {
        return static_cast<F*>(GetFactory(kind));
    }
    template <class F>
    F* Next(long kind, const void* factory)
    {
        return static_cast<F*>(GetNextFactory(kind, factory));
    }

    // The number of kinds held in the dictionary part (kinds outside 0-31 that were asked for).
    std::size_t DictionaryKinds() const { return dict_.size(); }

private:
    FactoryEntry*& Head(long kind);
    void ClearCache() { cacheValid_ = 0; }

    FactoryEntry* slots_[32] = {};
    std::unordered_map<long, FactoryEntry*> dict_;
    short cacheValid_ = 0;
    short cacheIsHead_ = 0;
    long cachedKind_ = 0;
    void* cachedFactory_ = nullptr;
    FactoryEntry* cachedEntry_ = nullptr;
};

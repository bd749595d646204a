#pragma once
// The base of the clipboard format handlers: a handler moves one kind of the program's copied data
// (a keyed object of the application's clipboard registry) to and from one format of the system
// clipboard.
#include <cstdint>

#include "foundation/KeyedHolder.h"

class ClipboardRegistry;

class ClipboardHandler {
public:
    // kind: the four-character kind of the objects the handler carries.
    explicit ClipboardHandler(uint32_t kind) : kind_(kind) {}
    ClipboardHandler(const ClipboardHandler&) = delete;
    ClipboardHandler& operator=(const ClipboardHandler&) = delete;
    virtual ~ClipboardHandler() = default;

    // The name of the system clipboard format the handler reads and writes.
    virtual const char* FormatName() const = 0;
    // Whether the object is one the handler can write.
    virtual bool Accepts(const KeyedObject& object) const = 0;
    // Writes the object in the handler's format; false when nothing was written.
    virtual bool Put(const KeyedObject& object) = 0;
    // Reads the handler's format back as an object of its kind; null when the clipboard holds none
    // or its bytes are not a valid object.
    virtual KeyedObjectPtr Take() = 0;
    // Whether the system clipboard holds data of the handler's format.
    virtual bool HasData() const = 0;

    // Whether the system clipboard holds text (the toolkit's format 0).
    virtual bool HasText() const;
    // Told of an object the registry took; nothing here.
    virtual void Taken(KeyedObject* object) { (void)object; }
    // The handler's rank among those of the same format; 0 here.
    virtual int32_t Rank() const { return 0; }

    // Offers the object to the registry's holders, then tells the handler; false without a registry.
    bool Offer(KeyedObject* object);
    // The registry's object of the handler's kind, else the one the system clipboard holds (the
    // registry then keeps it); null when neither holds one.
    KeyedObjectPtr Collect();

    uint32_t Kind() const { return kind_; }
    void SetRegistry(ClipboardRegistry* registry) { registry_ = registry; }
    ClipboardRegistry* GetRegistry() const { return registry_; }

private:
    uint32_t kind_;
    ClipboardRegistry* registry_ = nullptr;
};

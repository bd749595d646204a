#pragma once
// The base of objects that follow a project document's notices: registered with its document for
// exactly as long as it exists and observes it.

#include "projectwin/TVarnekDoc.h"

class DocumentObserver : public ProjectObserver {
public:
    explicit DocumentObserver(TVarnekDoc* document = nullptr);
    DocumentObserver(const DocumentObserver& other);
    DocumentObserver& operator=(const DocumentObserver& other);
    ~DocumentObserver() override;

    void Notify(long code, void* data) override { (void)code, (void)data; }
    TVarnekDoc* GetObservedDocument() const { return document_; }

private:
    TVarnekDoc* document_;
};

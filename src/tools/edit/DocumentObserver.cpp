/*
 * Pairs each AddObserver with a RemoveObserver on the document held in document_; a null document
 * means no registration.
 */
#include "tools/edit/DocumentObserver.h"

DocumentObserver::DocumentObserver(TVarnekDoc* document) : document_(document)
{
    if (document_)
        document_->AddObserver(this);
}

DocumentObserver::DocumentObserver(const DocumentObserver& other) : ProjectObserver(other), document_(other.document_)
{
    // AddObserver takes an address, so the registration of other does not cover the copy.
    if (document_)
        document_->AddObserver(this);
}

DocumentObserver& DocumentObserver::operator=(const DocumentObserver& other)
{
    if (this == &other)
        return *this;
    if (document_)
        document_->RemoveObserver(this);
    document_ = other.document_;
    if (document_)
        document_->AddObserver(this);
    return *this;
}

DocumentObserver::~DocumentObserver()
{
    if (document_)
        document_->RemoveObserver(this);
}

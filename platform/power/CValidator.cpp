/*
 * Manages the shared lifetime of compiled patterns: handles count references, and the last release
 * destroys the implementation.
 */
#include "power/CValidator.h"

#include "xvt/xvt.h"

CValidatoImplementation::CValidatoImplementation(ValidatorOwner* owner, const CString& pattern, short automatic)
    : owner_(owner), pattern_(pattern), compiled_(xvt_pattern_create(pattern.c_str())), automatic_(automatic)
{
}

CValidatoImplementation::~CValidatoImplementation()
{
    // The owner is called while the name, pattern and compiled form still exist.
    if (owner_)
        owner_->ForgetValidator(this);
    if (compiled_)
        xvt_pattern_destroy(compiled_);
}

void CValidatoImplementation::Release()
{
    // The count starts at zero and the first handle raises it to one; after this call the object
    // may be gone.
    if (--references_ <= 0)
        delete this;
}

bool CValidatoImplementation::Matches(const char* text) const
{
    // A pattern that did not compile matches nothing.
    return compiled_ && xvt_pattern_match(compiled_, text);
}

CValidator& CValidator::operator=(const CValidator& o)
{
    // Copied before the early return, since handles sharing an implementation may have different
    // formatters.
    formatter_ = o.formatter_;
    if (impl_ == o.impl_)
        return *this;
    if (o.impl_)
        o.impl_->AddReference();
    if (impl_)
        impl_->Release();
    impl_ = o.impl_;
    return *this;
}

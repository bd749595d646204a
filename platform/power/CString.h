/*
 * Wraps std::string so that null C strings can be taken as empty text.
 */
#pragma once
// The class library's text.

#include <cstddef>
#include <string>

class CString {
public:
    CString() = default;
    CString(const char* text) : s_(text ? text : "") {}
    CString(const std::string& text) : s_(text) {}
    // Unlike the one-argument form, this needs a valid pointer to n characters; embedded zeros are
    // kept and counted by Length.
    CString(const char* text, std::size_t n) : s_(text, n) {}
    // The string-table text of an id; empty when the id has none.
    explicit CString(long resourceId);

    const char* c_str() const { return s_.c_str(); }
    // The pointer lasts only until the text changes or the object dies.
    operator const char*() const { return s_.c_str(); }
    const std::string& str() const { return s_; }
    std::size_t Length() const { return s_.size(); }
    bool IsEmpty() const { return s_.empty(); }

    CString& operator+=(const CString& o) { s_ += o.s_; return *this; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
    bool operator==(const CString& o) const { return s_ == o.s_; }
    bool operator!=(const CString& o) const { return s_ != o.s_; }
    bool operator<(const CString& o) const { return s_ < o.s_; }
    // Null compares equal to an empty text.
    bool operator==(const char* o) const { return s_ == (o ? o : ""); }

private:
    std::string s_;
};

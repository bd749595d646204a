#pragma once
// Value records broadcast by value controllers, the shared model, and translators.

#include <vector>

#include "power/CObjectRWC.h"
#include "power/CString.h"

class CNotifier;

// The shared value of a controller; the plain model accepts every change.
class CModel : public CObjectRWC {
    PWR_DECLARE_CLASS()
public:
    CModel() = default;
    ~CModel() override = default;
    virtual bool Change(long code, CObjectRWC* data);
};

// A value record: an origin notifier and a text form.
class CTdiValue : public CObjectRWC {
    PWR_DECLARE_CLASS()
public:
    CTdiValue() = default;
    explicit CTdiValue(const CString& text, CNotifier* origin = nullptr) : text_(text), origin_(origin) {}
    ~CTdiValue() override = default;

    CNotifier* GetOrigin() const { return origin_; }
    void SetOrigin(CNotifier* origin) { origin_ = origin; }

    virtual CString GetText() const { return text_; }
    virtual void SetText(const CString& text) { text_ = text; }
    virtual long GetInteger() const;
    virtual void SetInteger(long value);
    // The list form: items and a selected index (-1 none).
    virtual const std::vector<CString>& GetList() const { return list_; }
    virtual void SetList(const std::vector<CString>& items) { list_ = items; }
    long GetSelection() const { return selection_; }
    void SetSelection(long index) { selection_ = index; }

    // Copies text, list, selection and origin.
    void AssignValue(const CTdiValue& other);

protected:
    CString text_;
    CNotifier* origin_ = nullptr;
    std::vector<CString> list_;
    long selection_ = -1;
};

class CTdiStringValue : public CTdiValue {
    PWR_DECLARE_CLASS()
public:
    using CTdiValue::CTdiValue;
};

class CTdiIntegerValue : public CTdiValue {
    PWR_DECLARE_CLASS()
public:
    CTdiIntegerValue() = default;
    explicit CTdiIntegerValue(long v, CNotifier* origin = nullptr) { SetInteger(v); origin_ = origin; }
};

class CTdiBooleanValue : public CTdiValue {
    PWR_DECLARE_CLASS()
public:
    CTdiBooleanValue() = default;
    explicit CTdiBooleanValue(bool v, CNotifier* origin = nullptr) { SetInteger(v ? 1 : 0); origin_ = origin; }
    bool GetBoolean() const { return GetInteger() != 0; }
};

class CTdiFloatValue : public CTdiValue {
    PWR_DECLARE_CLASS()
public:
    CTdiFloatValue() = default;
    explicit CTdiFloatValue(double v, CNotifier* origin = nullptr);
    double GetFloat() const;
};

// Seconds since 1970 (time of day or date).
class CTdiTimeValue : public CTdiIntegerValue {
    PWR_DECLARE_CLASS()
public:
    using CTdiIntegerValue::CTdiIntegerValue;
};

class CTdiDateValue : public CTdiIntegerValue {
    PWR_DECLARE_CLASS()
public:
    using CTdiIntegerValue::CTdiIntegerValue;
};

class CTdiListValue : public CTdiValue {
    PWR_DECLARE_CLASS()
public:
    CTdiListValue() = default;
    explicit CTdiListValue(const std::vector<CString>& items, long selection = -1, CNotifier* origin = nullptr);
};

// Adapts code and value for one dependent of a value controller. It is itself the value passed on.
class CTdiTranslator : public CTdiValue {
    PWR_DECLARE_CLASS()
public:
    CTdiTranslator() = default;
    ~CTdiTranslator() override = default;
    virtual long TranslateCode(long code);
    // The setter that follows the code translation.
    virtual void SetState(const CString& state);
    // Takes the value to pass on; false refuses it.
    virtual bool TakeValue(CTdiValue* value);

    CString GetState() const { return state_; }

protected:
    CString state_;
};

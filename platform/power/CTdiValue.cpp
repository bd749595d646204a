/*
 * Implements value records whose numbers live as text: setters and constructors format into text_,
 * and getters parse it again. A record can also carry a list, a selection and an origin, which
 * AssignValue copies together. A translator is itself a record, so TakeValue loads the incoming
 * value into it before it is passed on.
 */
#include "power/CTdiValue.h"

#include <cstdio>
#include <cstdlib>

PWR_DEFINE_CLASS(CModel, 20993, "CModel", CObjectRWC)
PWR_DEFINE_CLASS(CTdiValue, 20994, "CTdiValue", CObjectRWC)
PWR_DEFINE_CLASS(CTdiStringValue, 20995, "CTdiStringValue", CTdiValue)
PWR_DEFINE_CLASS(CTdiIntegerValue, 20147, "CTdiIntegerValue", CTdiValue)
PWR_DEFINE_CLASS(CTdiBooleanValue, 20143, "CTdiBooleanValue", CTdiValue)
PWR_DEFINE_CLASS(CTdiFloatValue, 20150, "CTdiFloatValue", CTdiValue)
PWR_DEFINE_CLASS(CTdiTimeValue, 20148, "CTdiTimeValue", CTdiIntegerValue)
PWR_DEFINE_CLASS(CTdiDateValue, 20149, "CTdiDateValue", CTdiIntegerValue)
PWR_DEFINE_CLASS(CTdiListValue, 20145, "CTdiListValue", CTdiValue)
PWR_DEFINE_CLASS(CTdiTranslator, 20996, "CTdiTranslator", CTdiValue)

bool CModel::Change(long, CObjectRWC*) { return true; }

// Parsing stops at the first character that doesn't fit: "12ab" gives 12 and "ab" gives 0.
long CTdiValue::GetInteger() const { return std::strtol(text_.c_str(), nullptr, 10); }

void CTdiValue::SetInteger(long value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", value);
    text_ = buf;
}

void CTdiValue::AssignValue(const CTdiValue& other)
{
    // Text and list come through the virtual getters, so an override in the source decides what is
    // copied.
    text_ = other.GetText();
    list_ = other.GetList();
    selection_ = other.selection_;
    origin_ = other.origin_;
}

CTdiFloatValue::CTdiFloatValue(double v, CNotifier* origin)
{
    char buf[64];
    // %g keeps six significant digits, so 0.5 becomes "0.5".
    std::snprintf(buf, sizeof buf, "%g", v);
    text_ = buf;
    origin_ = origin;
}

double CTdiFloatValue::GetFloat() const { return std::strtod(text_.c_str(), nullptr); }

CTdiListValue::CTdiListValue(const std::vector<CString>& items, long selection, CNotifier* origin)
{
    list_ = items;
    selection_ = selection;
    origin_ = origin;
    // With items "a" and "b", selection 1 sets the text to "b"; -1 leaves it empty.
    if (selection >= 0 && static_cast<std::size_t>(selection) < items.size())
        text_ = items[static_cast<std::size_t>(selection)];
}

long CTdiTranslator::TranslateCode(long code) { return code; }
void CTdiTranslator::SetState(const CString& state) { state_ = state; }

bool CTdiTranslator::TakeValue(CTdiValue* value)
{
    if (!value)
        return false;
    AssignValue(*value);
    return true;
}

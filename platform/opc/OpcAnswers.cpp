/*
 * Checks what the film server sends before the rest of the program sees it. ReadAnswer turns one
 * JSON text into an Answer, where a bad optional field only stays at its default. BundleReader is
 * a state machine driven by Feed: it collects header bytes up to the first newline, lets
 * ReadHeader build the file list, then passes each file to the sink as Begin, Write and End. The
 * first failure is final, and Finish has to be asked at the end, because Feed cannot tell a bundle
 * that stopped early from one still arriving.
 */
#include "opc/OpcAnswers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <cstring>
#include <set>

namespace opc {
namespace {

// The first bytes of every JPEG file.
constexpr unsigned char kJpegSignature[3] = {0xFF, 0xD8, 0xFF};

// An integer field in lo..hi; false when absent, not a whole number or out of range.
bool IntField(const QJsonObject& o, const char* key, double lo, double hi, int64_t* out) {
    QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble()) return false;
    double d = v.toDouble();
    // The range is tested before the cast because converting a double that int64_t cannot hold is
    // undefined. A value such as 3.0 passes, 3.5 does not.
    if (!(d >= lo && d <= hi) || std::floor(d) != d) return false;
    *out = static_cast<int64_t>(d);
    return true;
}

bool TextField(const QJsonObject& o, const char* key, size_t maxBytes, std::string* out) {
    QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return false;
    QByteArray bytes = v.toString().toUtf8();
    // The limit counts UTF-8 bytes, not characters, so an "é" uses two. An empty string is refused
    // just like a missing one, and out is written only on success.
    if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) > maxBytes) return false;
    out->assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

// True for an empty text, so callers rule that out themselves or through TextField.
bool AllOf(std::string_view s, bool (*ok)(char)) {
    for (char c : s)
        if (!ok(c)) return false;
    return true;
}

// Compares plain ASCII ranges, so the locale has no say and negative char values are simply
// refused.
bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsHostChar(char c) { return IsAlnum(c) || c == '-' || c == '.' || c == ':'; }
bool IsFilmChar(char c) { return IsAlnum(c) || c == '-' || c == '_'; }

bool ReadCharges(const QJsonObject& o, OpcCharges* charges) {
    std::string currency;
    int64_t scale = 0, amount = 0, total = 0;
    if (!TextField(o, "currency", 3, &currency) || !IntField(o, "scale", 1, 1e9, &scale) ||
        !IntField(o, "amount", 0, 4294967295.0, &amount) || !IntField(o, "total", 0, 4294967295.0, &total))
        return false;
    // A JSON escape can put a zero character inside the string, which would end the currency early
    // for C code reading it.
    if (currency.find('\0') != std::string::npos) return false;
    *charges = OpcCharges{};
    // Copies no terminator; the bytes after the code keep what OpcCharges{} gave them.
    std::memcpy(charges->currency, currency.data(), currency.size());
    charges->scale = static_cast<int32_t>(scale);
    charges->amount = static_cast<uint32_t>(amount);
    charges->total = static_cast<uint32_t>(total);
    return true;
}

}  // namespace

bool IsPlainHost(std::string_view host) {
    // The empty test comes first because front() on an empty view is undefined.
    return !host.empty() && host.size() <= 255 && host.front() != '-' && host.front() != '.' &&
           AllOf(host, IsHostChar);
}

bool IsFilmId(std::string_view film) {
    return !film.empty() && film.size() <= 32 && AllOf(film, IsFilmChar);
}

bool IsThumbnailName(std::string_view name) {
    // The length test guards name[0] and substr(5). "t0042.jpg" passes: one letter, four digits
    // and a four-character ending make 9.
    if (name.size() != 9 || name[0] != 't' || name.substr(5) != ".jpg") return false;
    for (size_t i = 1; i < 5; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

Answer ReadAnswer(std::string_view json) {
    Answer a;
    if (json.size() > kMaxJsonAnswer) return a;
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return a;
    QJsonObject o = doc.object();
    int64_t n = 0;
    if (!IntField(o, "result", 0, 999, &n)) return a;
    a.ok = true;
    a.result = static_cast<int32_t>(n);
    std::string text;
    // From here on a field that is missing or invalid is skipped and the answer stays ok. The
    // shared text and n are read only after their reader returned true, so a value left from an
    // earlier field is not picked up.
    if (TextField(o, "session", 64, &text) && AllOf(text, IsAlnum)) a.session = text;
    if (TextField(o, "host", 255, &text) && IsPlainHost(text)) a.host = text;
    if (IntField(o, "port", 1, 65535, &n)) a.port = static_cast<int32_t>(n);
    if (IntField(o, "pictures", 0, kMaxPictures, &n)) a.pictures = static_cast<int32_t>(n);
    // Strictly shorter than the record's filmName, which leaves room there for a terminating zero.
    if (TextField(o, "film", 32, &text) && IsFilmId(text) && text.size() < sizeof(OpcImageRecord::filmName))
        a.film = text;
    QJsonValue c = o.value(QLatin1String("charges"));
    if (c.isObject()) a.hasCharges = ReadCharges(c.toObject(), &a.charges);
    return a;
}

bool BundleReader::ReadHeader() {
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(header_), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    QJsonObject o = doc.object();
    int64_t n = 0;
    if (!IntField(o, "result", 0, 999, &n)) return false;
    result_ = static_cast<int32_t>(n);
    // Any other result ends the header here with entries_ empty, so the bundle is already complete
    // and a further byte makes Feed fail.
    if (result_ != OPC_OK) return true;
    int64_t pictures = 0, expires = 0, free = 0;
    if (!IntField(o, "pictures", 0, kMaxPictures, &pictures) ||
        !IntField(o, "expires", 0, 4294967295.0, &expires) || !IntField(o, "free", 0, kMaxPictures, &free))
        return false;
    pictures_ = static_cast<int32_t>(pictures);
    expires_ = static_cast<uint32_t>(expires);
    free_ = static_cast<int32_t>(free);
    QJsonValue files = o.value(QLatin1String("files"));
    if (!files.isArray()) return false;
    QJsonArray list = files.toArray();
    if (list.size() > kMaxPictures) return false;
    std::set<std::string> seen;
    uint64_t total = 0;
    for (const QJsonValue& v : list) {
        if (!v.isObject()) return false;
        Entry e;
        int64_t size = 0;
        // The insert comes last and refuses a name listed twice.
        if (!TextField(v.toObject(), "name", 9, &e.name) || !IsThumbnailName(e.name) ||
            !IntField(v.toObject(), "size", 0, static_cast<double>(kMaxFileBytes), &size) ||
            !seen.insert(e.name).second)
            return false;
        e.size = static_cast<uint64_t>(size);
        // Every file is a JPEG, so at least its 3-byte signature long.
        total += e.size;
        // The running total is tested after each addition. One file may pass the size range above
        // with 200 MiB and still be refused here, as the whole bundle is limited to 128 MiB.
        if (e.size < sizeof kJpegSignature || total > kMaxBundleBytes) return false;
        entries_.push_back(std::move(e));
    }
    return true;
}

// Opens the next file; empty files are opened and closed at once.
bool BundleReader::StartNext() {
    // Running past the last entry is success: current_ == entries_.size() is the state Finish
    // looks for.
    while (current_ < entries_.size()) {
        const Entry& e = entries_[current_];
        if (!sink_.Begin(e.name, e.size)) return false;
        open_ = true;
        left_ = e.size;
        done_ = 0;
        tail_ = 0;
        if (left_ > 0) return true;
        open_ = false;
        ++current_;
        if (!sink_.End()) return false;
    }
    return true;
}

bool BundleReader::Feed(const char* data, size_t size) {
    // A failure sticks, so later pieces are refused without being looked at.
    if (failed_) return false;
    while (size > 0) {
        if (inHeader_) {
            // The header line may be spread over several calls; a piece without a newline is
            // stored whole.
            const char* nl = static_cast<const char*>(std::memchr(data, '\n', size));
            size_t take = nl ? static_cast<size_t>(nl - data) : size;
            // Tested before appending, so header_ never grows beyond the limit.
            if (header_.size() + take > kMaxJsonAnswer) return failed_ = true, false;
            header_.append(data, take);
            if (!nl) return true;
            // The extra one steps over the newline, which belongs to neither the header nor a
            // file.
            data += take + 1;
            size -= take + 1;
            inHeader_ = false;
            if (!ReadHeader()) return failed_ = true, false;
            // StartNext fails only when the sink does, hence sinkFailed_ is set too.
            if (!StartNext()) return failed_ = sinkFailed_ = true, false;
            continue;
        }
        if (current_ >= entries_.size()) return failed_ = true, false;  // bytes after the last file
        // A piece may span files: with left_ 5 and size 8, five bytes finish this file and three
        // go round the loop for the next.
        size_t take = static_cast<size_t>(std::min<uint64_t>(left_, size));
        // The signature is checked before any of the file is handed on.
        for (size_t i = 0; i < take && done_ + i < sizeof kJpegSignature; ++i)
            if (static_cast<unsigned char>(data[i]) != kJpegSignature[done_ + i]) return failed_ = true, false;
        if (!sink_.Write(data, take)) return failed_ = sinkFailed_ = true, false;
        // Only the last two bytes of a piece matter. If one piece ends in FF and the next is the
        // single byte D9, the shift moves FF up and tail_ becomes 0xFFD9.
        for (size_t i = take > 2 ? take - 2 : 0; i < take; ++i)
            tail_ = static_cast<uint16_t>(tail_ << 8 | static_cast<unsigned char>(data[i]));
        done_ += take;
        data += take;
        size -= take;
        left_ -= take;
        // The sink already holds all bytes of the file here, but it gets End only if the end check
        // passes, so End marks a file as whole.
        if (left_ == 0) {
            // A JPEG cut short (its length announced to match) is no photo.
            if (!IsWholeJpegEnd(tail_, done_)) return failed_ = true, false;
            open_ = false;
            ++current_;
            if (!sink_.End() || !StartNext()) return failed_ = sinkFailed_ = true, false;
        }
    }
    return true;
}

bool BundleReader::Finish() {
    return !failed_ && !inHeader_ && current_ == entries_.size() && !open_;
}

}  // namespace opc

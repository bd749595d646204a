#pragma once
// Reading the film server's answers (docs/online-service.md): JSON answers and film bundles.
// Everything here treats the bytes as untrusted: sizes, names and numbers are checked before use.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "opc/Opc.h"

namespace opc {

// Largest JSON answer and bundle header read; a longer one is not an answer of ours.
constexpr size_t kMaxJsonAnswer = 64 * 1024;
// Largest single file in a bundle or image answer.
constexpr uint64_t kMaxFileBytes = 256ull * 1024 * 1024;
// Largest film bundle: the sizes of all its files together.
constexpr uint64_t kMaxBundleBytes = 128ull * 1024 * 1024;
// Most pictures a film holds (image numbers are four digits).
constexpr int32_t kMaxPictures = 9999;

// A JSON answer's fields. ok is false when the text is not a JSON object with an integer
// "result" in 0..999; the other fields are checked and set only when present and valid.
struct Answer {
    bool ok = false;
    int32_t result = 0;
    std::string session;             // OpcInit: letters and digits only, at most 64
    std::string host;                // location: a plain host name or address
    int32_t port = -1;               // location: 1..65535
    bool hasCharges = false;
    OpcCharges charges{};            // quote answers
    int32_t pictures = -1;           // upload answers
    std::string film;                // new film answers: its id
};
Answer ReadAnswer(std::string_view json);

// Whether text is a host name or address the client may connect to (letters, digits, '-', '.',
// and ':' of an IPv6 address; at most 255 characters; no leading '-' or '.').
bool IsPlainHost(std::string_view host);
// Whether text is a film id the client sends (letters, digits, '-' and '_', at most 32).
bool IsFilmId(std::string_view film);
// Whether name is a thumbnail file name of a bundle: "t" and four digits, ".jpg".
bool IsThumbnailName(std::string_view name);
// Whether a JPEG of size bytes whose last two are lastTwo (big-endian) ends as a whole one does,
// with its end-of-image marker.
inline bool IsWholeJpegEnd(uint16_t lastTwo, uint64_t size) { return size >= 4 && lastTwo == 0xFFD9; }

// Receives the files of a bundle as they arrive.
class BundleSink {
public:
    virtual ~BundleSink() = default;
    virtual bool Begin(const std::string& name, uint64_t size) = 0;
    virtual bool Write(const char* data, size_t size) = 0;
    virtual bool End() = 0;
};

// Reads a film bundle fed in pieces: a JSON header line (result, pictures, expires, free, files
// with name and size), "\n", then the files' bytes in order. A header whose result is not 0
// carries no files. The files together are at most kMaxBundleBytes, and each must begin as a
// JPEG does: a file that does not is refused before its bytes reach the sink.
class BundleReader {
public:
    explicit BundleReader(BundleSink& sink) : sink_(sink) {}
    // False once the bytes are not a bundle or the sink refused; sinkFailed() tells which.
    bool Feed(const char* data, size_t size);
    // True when the header and every listed file arrived whole and nothing followed.
    bool Finish();
    bool sinkFailed() const { return sinkFailed_; }
    int32_t result() const { return result_; }
    int32_t pictures() const { return pictures_; }
    uint32_t expires() const { return expires_; }
    int32_t freePictures() const { return free_; }

private:
    bool ReadHeader();
    bool StartNext();

    BundleSink& sink_;
    std::string header_;
    bool inHeader_ = true;
    bool failed_ = false;
    bool sinkFailed_ = false;
    struct Entry {
        std::string name;
        uint64_t size;
    };
    std::vector<Entry> entries_;
    size_t current_ = 0;
    uint64_t left_ = 0;
    uint64_t done_ = 0;  // bytes of the current file so far
    uint16_t tail_ = 0;  // its last two bytes
    bool open_ = false;
    int32_t result_ = -1;
    int32_t pictures_ = 0;
    uint32_t expires_ = 0;
    int32_t free_ = 0;
};

}  // namespace opc

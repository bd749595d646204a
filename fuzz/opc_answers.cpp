// links: platform_opc
// coverage floor: 330
// The online photo service client's reading of server answers: JSON answers and film bundles.
// The first byte chooses the reader; a bundle is read whole and again in pieces whose sizes come
// from the second byte, and both readings must agree on everything they accept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "opc/OpcAnswers.h"

namespace {

// Keeps what a bundle delivers and checks the order of the calls.
class Collect : public opc::BundleSink {
public:
    bool Begin(const std::string& name, uint64_t size) override
    {
        if (open_ || !opc::IsThumbnailName(name)) abort();
        open_ = true;
        files.push_back({name, size, {}});
        return true;
    }
    bool Write(const char* data, size_t size) override
    {
        if (!open_) abort();
        files.back().bytes.append(data, size);
        if (files.back().bytes.size() > files.back().size) abort();
        return true;
    }
    bool End() override
    {
        if (!open_ || files.back().bytes.size() != files.back().size) abort();
        open_ = false;
        return true;
    }
    struct File {
        std::string name;
        uint64_t size;
        std::string bytes;
    };
    std::vector<File> files;

private:
    bool open_ = false;
};

bool ReadBundle(const uint8_t* data, size_t size, size_t piece, opc::BundleReader& reader)
{
    const char* p = reinterpret_cast<const char*>(data);
    for (size_t at = 0; at < size; at += piece)
        if (!reader.Feed(p + at, std::min(piece, size - at)))
            return false;
    return reader.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t mode = data[0], piece = data[1];
    data += 2;
    size -= 2;
    if (mode & 1) {
        opc::Answer a = opc::ReadAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
        if (!a.ok)
            return 0;
        if (a.result < 0 || a.result > 999) abort();
        if (!a.host.empty() && !opc::IsPlainHost(a.host)) abort();
        if (!a.film.empty() && (!opc::IsFilmId(a.film) || a.film.size() >= sizeof(OpcImageRecord::filmName))) abort();
        if (a.hasCharges && (a.charges.scale < 1 || strnlen(a.charges.currency, 4) > 3)) abort();
        return 0;
    }
    Collect whole, pieces;
    opc::BundleReader wholeReader(whole), piecesReader(pieces);
    bool one = ReadBundle(data, size, size ? size : 1, wholeReader);
    bool many = ReadBundle(data, size, piece % 16 + 1, piecesReader);
    if (one != many) abort();
    if (one) {
        if (whole.files.size() != pieces.files.size()) abort();
        for (size_t i = 0; i < whole.files.size(); ++i)
            if (whole.files[i].name != pieces.files[i].name || whole.files[i].bytes != pieces.files[i].bytes) abort();
        if (wholeReader.pictures() != piecesReader.pictures() || wholeReader.expires() != piecesReader.expires()) abort();
    }
    return 0;
}

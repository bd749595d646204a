#pragma once
// The online photo service's client calls. Each call is one HTTP request to the film server
// (docs/online-service.md); every call answers 0 for success or one of the OPC_* codes below.
// Transfers call the progress callback as bytes move and poll the abort callback; files are
// written under a temporary name and renamed when complete, so a failed call leaves no half file.
// Plain HTTP is used only for a loopback server; every other host is reached over TLS. A call
// made on a handle from inside one of its own callbacks answers OPC_BAD_ARGUMENT and leaves the
// transfer under way alone.
//
// Records keep the field order and meaning of the service's records with native pointers; the
// records without pointers (charges, film location, image block) keep their exact byte layout.
#include <cstddef>
#include <cstdint>

struct OpcConnection;
typedef OpcConnection* OpcHandle;

// Results. 0 is success for every call.
enum : int32_t {
    OPC_OK = 0,
    OPC_ABORTED = 1,           // the abort callback answered non-zero
    OPC_NO_CONNECTION = 2,     // server unreachable, refused, unknown host, TLS failure
    OPC_BAD_ARGUMENT = 3,      // a null handle or record, a missing text, a bad host name
    OPC_FILE_ERROR = 4,        // a local file could not be read or written
    OPC_SERVER_ERROR = 5,      // the server refused the request without a code of its own
    OPC_NO_QUOTE = 6,          // OpcGetCharges before any quote of this session
    OPC_FILM_INVALID = 52,     // unknown or expired film (thumbnails, images, uploads)
    OPC_CONNECTION_LOST = 53,  // the connection dropped, or the answer was not understood
    OPC_QUOTED = 62,           // quote mode: the call is paid; OpcGetCharges tells the price
    OPC_BILLING_NAME = 70,     // billing: name missing
    OPC_BILLING_PHONE = 71,    // billing: phone missing
    OPC_BILLING_EMAIL = 72,    // billing: e-mail missing
    OPC_BILLING_CARD = 73,     // billing: card number not valid
    OPC_BILLING_REQUIRED = 75, // a paid call before the billing data was accepted
    OPC_BILLING_EXPIRY = 80,   // billing: card expiry not valid
    OPC_FILM_UNKNOWN = 91,     // location lookup: no such film
    OPC_FILM_EXPIRED = 95,     // location lookup: the film has expired
    OPC_TIMEOUT = 97,          // no answer in time (connect or a stalled transfer)
};

// Activity modes of OpcActivityMode.
enum : int32_t { OPC_MODE_REAL = 0, OPC_MODE_QUOTE = 32 };

// The version word OpcInit is given.
enum : uint32_t { OPC_VERSION = 0x30002 };

// Image sizes of OpcFilmRequest::imageSize: thumbnails, screen size, full size.
enum : int32_t { OPC_SIZE_THUMBNAIL = 96, OPC_SIZE_SCREEN = 768, OPC_SIZE_FULL = 0 };

// Called during transfers once their size is known (first with 0 done, then at every change,
// last with done equal to total): the word is 0, totalDone[0] the bytes to move, totalDone[1] the bytes moved so far.
// An upload reports the bytes sent, a download the bytes received.
typedef void (*OpcProgressCallback)(int32_t ignored, const uint32_t* totalDone);
// Polled during transfers: a non-zero answer aborts the call with OPC_ABORTED.
typedef int32_t (*OpcAbortCallback)(int32_t ignored);

// The request of OpcGetThumbnails and OpcGetImage. The caller sets the texts and imageSize; the
// call fills the three answer fields after OpcGetThumbnails.
struct OpcFilmRequest {
    const char* userName = nullptr;   // the user's name (may be empty)
    int32_t word4 = 0;
    int32_t word8 = 0;
    const char* filmName = nullptr;   // the film's id
    int32_t word16 = 0;
    const char* folder = nullptr;     // files are written here; the folder must exist
    char extension[4] = {'j', 'p', 'g', 0};
    int32_t imageSize = OPC_SIZE_THUMBNAIL;  // 96, 768 or 0 (full size)
    int32_t pictureCount = 0;         // answer: pictures in the film
    int32_t word36 = 0;
    uint32_t expiry = 0;              // answer: expiry time, seconds since 1970 (UTC)
    int32_t reserved[13] = {};
    int32_t freePictures = 0;         // answer: pictures the film holds without charge
};

// The record of OpcAddImage and OpcSendFilm; zero-fill it (value-initialise) before use.
struct OpcImageRecord {
    int32_t kind = 0;                 // 3
    const char* name = nullptr;       // billing name (AddImage, paid), the account name (SendFilm)
    const char* phone = nullptr;
    const char* email = nullptr;
    const char* text16 = nullptr;     // ""
    const char* product = nullptr;    // the product name
    int32_t word24 = 0;
    const char* text28 = nullptr;     // ""
    const char* path = nullptr;       // AddImage: the image file; SendFilm: folder + "/card*.jpg"
                                      // (a backslash before the pattern is read as a separator)
    char text36[33] = {};
    char account[33] = {};            // SendFilm: the account the new film belongs to
    char filmName[34] = {};           // AddImage: the film; SendFilm: answer, the new film's id
};

// The billing data of OpcRegisterBilling, OpcAddImage and OpcSendFilm. The texts are the
// caller's; the client sends them and keeps no copy.
struct OpcBillingRecord {
    const char* name = nullptr;
    const char* phone = nullptr;
    const char* email = nullptr;
    const char* street = nullptr;
    const char* city = nullptr;
    const char* state = nullptr;
    const char* country = nullptr;
    const char* zipCode = nullptr;
    const char* creditCard = nullptr;
    int32_t expMonth = 0;
    int32_t expYear = 0;
    int32_t kind = 2;
    int32_t word48 = 0;
    int32_t word52 = 0;
    int32_t word56 = 0;
};

// The answer of OpcGetCharges: the price of the last quoted call. Amounts are in units of
// 1/scale of the currency; the price is the larger of the two.
struct OpcCharges {
    int32_t word0;
    int32_t word4;
    char currency[4];                 // zero-terminated, e.g. "$" or "EUR"
    int32_t scale;                    // 100: amounts in cents
    uint32_t amount;                  // the call's price
    uint32_t word20;
    uint32_t word24;
    uint32_t total;                   // the price with taxes and fees
};
static_assert(sizeof(OpcCharges) == 32, "the charges answer is 32 bytes");
static_assert(offsetof(OpcCharges, currency) == 8 && offsetof(OpcCharges, scale) == 12 &&
              offsetof(OpcCharges, amount) == 16 && offsetof(OpcCharges, total) == 28);

// The answer of OpcGetFilmLocation: the server that holds the film. The host is a plain host
// name or address (letters, digits, '-', '.', ':' only; anything else is refused by the call);
// whether to connect to it is the caller's decision.
struct OpcFilmLocation {
    char reserved[501];
    char host[257];                   // zero-terminated
    uint16_t port;
    char reserved2[8];
};
static_assert(sizeof(OpcFilmLocation) == 768, "the location answer is 768 bytes");
static_assert(offsetof(OpcFilmLocation, host) == 501 && offsetof(OpcFilmLocation, port) == 758);

// The image block of OpcGetImage: its first word is the image's number.
struct OpcImageBlock {
    int32_t number;
    char reserved[1044];
};
static_assert(sizeof(OpcImageBlock) == 1048, "the image block is 1048 bytes");

// Opens a session with the server (host name or address, port; port 0 means 443, or 80 for a
// loopback host). product and client name the program. Stores the session in *handle.
int32_t OpcInit(int32_t zero, uint32_t version, const char* server, uint16_t port,
                const char* product, const char* client, OpcHandle* handle);
// Ends the session and frees the handle (also when the server cannot be told), except from
// inside the handle's own callbacks.
int32_t OpcClose(OpcHandle handle);
// Asks which server holds the film.
int32_t OpcGetFilmLocation(OpcHandle handle, int32_t zero, const char* filmId,
                           OpcFilmLocation* answer);
// Writes the film's thumbnails as JPEG files into request->folder and fills the answer fields.
int32_t OpcGetThumbnails(OpcHandle handle, OpcAbortCallback abort, OpcProgressCallback progress,
                         int32_t zero1, int32_t zero2, OpcFilmRequest* request);
// Writes image block->number of the film, at request->imageSize, into request->folder.
int32_t OpcGetImage(OpcHandle handle, OpcAbortCallback abort, OpcProgressCallback progress,
                    OpcImageBlock* block, OpcFilmRequest* request);
// Sets quote mode (32) or real mode (0). In quote mode a call only asks the server its price:
// it transfers no image and answers OPC_QUOTED when the call is paid, 0 when it is free.
int32_t OpcActivityMode(OpcHandle handle, int32_t zero1, int32_t mode, int32_t minusOne,
                        int32_t zero2);
// The price of the last call answered in quote mode (zero amounts when it was free).
int32_t OpcGetCharges(OpcHandle handle, int32_t zero1, int32_t zero2, int32_t zero3,
                      int32_t zero4, OpcCharges* charges);
// Sends the billing data; the server answers 0 or one of the OPC_BILLING_* codes.
int32_t OpcRegisterBilling(OpcHandle handle, OpcAbortCallback abort,
                           const OpcBillingRecord* billing);
// Uploads record->path into film record->filmName. *pictureCount receives the film's number of
// pictures after the upload (may be null).
int32_t OpcAddImage(OpcHandle handle, OpcAbortCallback abort, OpcProgressCallback progress,
                    OpcImageRecord* record, int32_t* pictureCount);
// Creates a film from the files matching record->path and leaves its id in record->filmName.
int32_t OpcSendFilm(OpcHandle handle, OpcAbortCallback abort, OpcProgressCallback progress,
                    OpcImageRecord* record);

// Transfer settings, process-wide: how long a connection may take to open, how long a transfer
// may go without a byte and how long one call may take in all before the call answers
// OPC_TIMEOUT; the certificates (PEM) to trust in place of the system's list, for a private
// server (null or "": the system's). Zero times keep the defaults (10 s to connect, 30 s of
// silence, 5 minutes a call). The abort callback is polled by the calls that take none of their
// own (OpcInit, OpcGetFilmLocation) and by calls given none; OpcClose is never aborted.
struct OpcOptions {
    int32_t connectTimeoutMs = 0;
    int32_t stallTimeoutMs = 0;
    const char* caFile = nullptr;
    int32_t callTimeoutMs = 0;
    OpcAbortCallback abort = nullptr;
};
void OpcSetOptions(const OpcOptions& options);

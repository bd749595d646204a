#include "opc/Opc.h"

// Until the transfer code lands every call answers that the server cannot be reached.
int32_t OpcInit(int32_t, uint32_t, const char*, uint16_t, const char*, const char*, OpcHandle* handle) {
    if (handle) *handle = nullptr;
    return OPC_NO_CONNECTION;
}
int32_t OpcClose(OpcHandle) { return OPC_OK; }
int32_t OpcGetFilmLocation(OpcHandle, int32_t, const char*, OpcFilmLocation*) { return OPC_NO_CONNECTION; }
int32_t OpcGetThumbnails(OpcHandle, OpcAbortCallback, OpcProgressCallback, int32_t, int32_t, OpcFilmRequest*) {
    return OPC_NO_CONNECTION;
}
int32_t OpcGetImage(OpcHandle, OpcAbortCallback, OpcProgressCallback, OpcImageBlock*, OpcFilmRequest*) {
    return OPC_NO_CONNECTION;
}
int32_t OpcActivityMode(OpcHandle, int32_t, int32_t, int32_t, int32_t) { return OPC_NO_CONNECTION; }
int32_t OpcGetCharges(OpcHandle, int32_t, int32_t, int32_t, int32_t, OpcCharges*) { return OPC_NO_QUOTE; }
int32_t OpcRegisterBilling(OpcHandle, OpcAbortCallback, const OpcBillingRecord*) { return OPC_NO_CONNECTION; }
int32_t OpcAddImage(OpcHandle, OpcAbortCallback, OpcProgressCallback, OpcImageRecord*, int32_t*) {
    return OPC_NO_CONNECTION;
}
int32_t OpcSendFilm(OpcHandle, OpcAbortCallback, OpcProgressCallback, OpcImageRecord*) { return OPC_NO_CONNECTION; }
void OpcSetOptions(const OpcOptions&) {}

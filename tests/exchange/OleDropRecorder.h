/*
 * Answers with the copy effect to whatever is dragged over it, then on a drop asks the data object
 * for two global-memory formats and copies out what a test wants to look at. The results stay in
 * public fields; a format the source does not give leaves its fields as they were.
 */
#pragma once
// An outside window's OLE drop target for tests: what the system drag carried (the program's
// objects marker and the picture's size).
#include <cstdint>
#include <cstring>
#include <vector>

#include "projectwin/ProjectClipboard.h"
#include "xvt/xvt_oledrag.h"

struct OleTarget : IDropTarget {
    std::vector<uint8_t> marker;
    int drops = 0;
    HRESULT QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
    // The counts are constants, so no Release frees the object: its owner must keep it alive while
    // OLE can still call it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* e) override { *e = DROPEFFECT_COPY; return S_OK; }
    HRESULT DragOver(DWORD, POINTL, DWORD* e) override { *e = DROPEFFECT_COPY; return S_OK; }
    HRESULT DragLeave() override { return S_OK; }
    HRESULT Drop(IDataObject* d, DWORD, POINTL, DWORD* e) override
    {
        ++drops;
        FORMATETC f{CLIPFORMAT(RegisterClipboardFormatA(kProjectObjectsFormat)), nullptr, DVASPECT_CONTENT, -1,
                    TYMED_HGLOBAL};
        STGMEDIUM m{};
        if (d->GetData(&f, &m) == S_OK) {
            const auto* b = static_cast<const uint8_t*>(GlobalLock(m.hGlobal));
            marker.assign(b, b + GlobalSize(m.hGlobal));
            GlobalUnlock(m.hGlobal);
            ReleaseStgMedium(&m);
        }
        FORMATETC pf{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (d->GetData(&pf, &m) == S_OK) {
            const auto* b = static_cast<const uint8_t*>(GlobalLock(m.hGlobal));
            // The bitmap's header: its width and height.
            if (GlobalSize(m.hGlobal) >= 12)
                std::memcpy(&pictureWidth, b + 4, 4), std::memcpy(&pictureHeight, b + 8, 4);
            GlobalUnlock(m.hGlobal);
            ReleaseStgMedium(&m);
        }
        *e = DROPEFFECT_COPY;
        return S_OK;
    }
    // Zero until a drop brings a CF_DIB of at least 12 bytes; a height below zero means rows
    // stored from the top down.
    int32_t pictureWidth = 0, pictureHeight = 0;
};

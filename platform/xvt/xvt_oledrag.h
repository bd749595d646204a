#pragma once
// OLE data objects and drag and drop over Qt's: the data object carries clipboard formats in
// global memory and becomes MIME data ("Scenograph 1.0" and other registered names as private
// types, CF_DIB as an image, "FileName" as a file URI); DoDragDrop runs a Qt drag; a window
// registered with RegisterDragDrop takes Qt's drop events through its IDropTarget.
#include "ole/ole.h"
#include "win/WinMemory.h"
#include "xvt/xvt_defs.h"

typedef unsigned short CLIPFORMAT;

constexpr CLIPFORMAT CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3, CF_DIB = 8, CF_UNICODETEXT = 13, CF_HDROP = 15;
constexpr DWORD TYMED_NULL = 0, TYMED_HGLOBAL = 1, TYMED_FILE = 2, TYMED_ISTREAM = 4, TYMED_ISTORAGE = 8,
                TYMED_GDI = 16, TYMED_MFPICT = 32, TYMED_ENHMF = 64;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4;
constexpr DWORD MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10,
                MK_ALT = 0x20;
constexpr DWORD DATADIR_GET = 1, DATADIR_SET = 2;

constexpr HRESULT DRAGDROP_S_DROP = MakeHResult(0x00040100);
constexpr HRESULT DRAGDROP_S_CANCEL = MakeHResult(0x00040101);
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = MakeHResult(0x00040102);
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = MakeHResult(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = MakeHResult(0x80040101);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = MakeHResult(0x80040102);
constexpr HRESULT DV_E_FORMATETC = MakeHResult(0x80040064);
constexpr HRESULT DV_E_TYMED = MakeHResult(0x80040069);
constexpr HRESULT DV_E_DVASPECT = MakeHResult(0x8004006B);
constexpr HRESULT DV_E_LINDEX = MakeHResult(0x80040068);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = MakeHResult(0x80040003);

// Device contexts as far as sizes in HIMETRIC need them: GetDC of no window is the screen's;
// GetDeviceCaps answers LOGPIXELSX and LOGPIXELSY (the screen's logical density) and TECHNOLOGY
// (a raster display).
typedef struct ScreenDeviceContext* HDC;
constexpr int TECHNOLOGY = 2, LOGPIXELSX = 88, LOGPIXELSY = 90;
constexpr int DT_RASDISPLAY = 1, DT_METAFILE = 5;
HDC GetDC(void* window);
int ReleaseDC(void* window, HDC dc);
int GetDeviceCaps(HDC dc, int index);

extern const IID IID_IDataObject;
extern const IID IID_IDropSource;
extern const IID IID_IDropTarget;
// The outside data-object server's class: CoCreateInstance makes the data object below for it.
extern const CLSID CLSID_TessalyDataObject;

struct DVTARGETDEVICE;
struct IAdviseSink;
struct IEnumSTATDATA;
struct IEnumFORMATETC;

struct FORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};

struct STGMEDIUM {
  DWORD tymed;
  union {
    HGLOBAL hGlobal;
    IStream* pstm;
    IStorage* pstg;
    void* hMetaFilePict;
  };
  IUnknown* pUnkForRelease;
};

struct POINTL {
  LONG x;
  LONG y;
};

struct IDataObject : IUnknown {
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) = 0;
  virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** out) = 0;
};

struct IDropSource : IUnknown {
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  virtual HRESULT GiveFeedback(DWORD effect) = 0;
};

struct IDropTarget : IUnknown {
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
};

// Clipboard format ids of names: the same name gives the same id (from 0xC000), names compared
// without regard to case; 0 for an empty name.
UINT RegisterClipboardFormatA(const char* name);
// Frees the medium's data (global memory, stream or storage) or releases pUnkForRelease.
void ReleaseStgMedium(STGMEDIUM* medium);
// Writes the storage's "\1CompObj" stream: its class (from the storage), the user type and the
// clipboard format (a registered format by its name, a standard one by its number, 0 for none).
HRESULT WriteFmtUserTypeStg(IStorage* storage, CLIPFORMAT format, LPCOLESTR userType);

// A window's drop target: the native handle of attribute 602 (the task window's, or any window's).
HRESULT RegisterDragDrop(long nativeWindow, IDropTarget* target);
HRESULT RevokeDragDrop(long nativeWindow);
// Keeps an object alive while locked (one reference); unlocking releases it.
HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL lastUnlockReleases);
// Runs the drag loop until the drop or its cancellation: DRAGDROP_S_DROP with the effect the
// target chose, or DRAGDROP_S_CANCEL with effect none.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);

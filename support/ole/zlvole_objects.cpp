// The OLE objects of a drag: the data object that offers a file list, its format
// enumerator, the drop source, and the drop target of a registered window. Plain
// reference-counted objects over OLE's interfaces; no exceptions.
#include <string.h>

#include <new>

#include "zlvole_int.h"

namespace zlvole {

namespace {

// ---------------------------------------------------------------------------
// Data object
// ---------------------------------------------------------------------------

const int kMaxFormats = 2;

// A global block offered in one clipboard format.
struct Offered {
    CLIPFORMAT format; // clipboard format
    // GlobalFree releases it in the data object's destructor and nowhere else, so GetData must
    // give out a copy and never this handle.
    HGLOBAL block;     // owned by the data object
};

// Describes a whole object (index -1) held in a global block. The same shape serves for what the
// data object offers and for what the drop target asks of other programs' data.
FORMATETC MakeFormat(CLIPFORMAT cf)
{
    FORMATETC f;
    f.cfFormat = cf;
    f.ptd = nullptr;
    f.dwAspect = DVASPECT_CONTENT;
    f.lindex = -1;
    f.tymed = TYMED_HGLOBAL;
    return f;
}

// Walks a copy of the format list taken when it was made. It holds no reference to the data object
// and stays usable after that object is gone.
class FormatEnum : public IEnumFORMATETC {
public:
    LONG refs;                          // references
    FORMATETC formats[kMaxFormats];     // what is offered, in order
    ULONG count;                        // entries in formats
    // Never exceeds count; Skip relies on this when it subtracts.
    ULONG next;                         // position of the next Next

    FormatEnum() : refs(1), count(0), next(0) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumFORMATETC)) {
            *out = static_cast<IEnumFORMATETC *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The result is kept in a local because refs no longer exists once the object has deleted
        // itself.
        LONG n = InterlockedDecrement(&refs);
        if (n == 0)
            delete this;
        return (ULONG)n;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG want, FORMATETC *out, ULONG *got) override
    {
        // The caller may leave out got only when it asks for a single entry, since S_OK or S_FALSE
        // then tells the number.
        if (!out || (want != 1 && !got))
            return E_POINTER;
        ULONG n = 0;
        // Stops at whichever ends first, the request or the list. With count 2, next 1 and want 2
        // it copies one entry, sets got to 1 and returns S_FALSE.
        while (n < want && next < count)
            out[n++] = formats[next++];
        if (got)
            *got = n;
        return n == want ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG n) override
    {
        // Compared with what is left rather than as next + n > count, because a huge n would wrap
        // that sum round to a small number.
        if (n > count - next) {
            next = count;
            return S_FALSE;
        }
        next += n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        next = 0;
        return S_OK;
    }
    // The copy keeps the current position, so both continue from the same entry but move
    // independently. Its one reference comes from the constructor and belongs to the caller.
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC **out) override
    {
        if (!out)
            return E_POINTER;
        FormatEnum *copy = new (std::nothrow) FormatEnum();
        if (!copy) {
            *out = nullptr;
            return E_OUTOFMEMORY;
        }
        // A plain byte copy is enough: MakeFormat leaves ptd null, so no entry points to memory
        // that would need a copy of its own.
        memcpy(copy->formats, formats, sizeof(formats));
        copy->count = count;
        copy->next = next;
        *out = copy;
        return S_OK;
    }
};

// A copy of a global block (receivers of GetData free what they get).
HGLOBAL CopyBlock(HGLOBAL from)
{
    SIZE_T size = GlobalSize(from);
    const void *src = GlobalLock(from);
    if (!src)
        return nullptr;
    // A movable block of 0 bytes would come back discarded and could not be locked, so at least
    // one byte is requested. The memcpy below still uses the real size.
    HGLOBAL to = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, size ? size : 1);
    void *dst = to ? GlobalLock(to) : nullptr;
    if (dst) {
        memcpy(dst, src, size);
        GlobalUnlock(to);
    } else if (to) {
        // The new block was allocated but could not be locked: it is freed here, and the caller
        // sees the same null as when the allocation fails.
        GlobalFree(to);
        to = nullptr;
    }
    GlobalUnlock(from);
    return to;
}

// Owns its blocks from CreateFileDataObject until the last Release. The offered list is filled
// before the object is handed out and no method changes it later, so the lookups need no lock.
class FileDataObject : public IDataObject {
public:
    LONG refs;                      // references
    Offered offered[kMaxFormats];   // blocks in the order offered
    int count;                      // entries in offered

    FileDataObject() : refs(1), count(0) {}
    virtual ~FileDataObject()
    {
        for (int i = 0; i < count; i++)
            GlobalFree(offered[i].block);
    }

    // Matches the clipboard format alone; aspect and medium are left to QueryGetData. The pointer
    // leads into this object and is valid only while the object lives.
    const Offered *Find(const FORMATETC *f) const
    {
        if (!f)
            return nullptr;
        for (int i = 0; i < count; i++)
            if (offered[i].format == f->cfFormat)
                return &offered[i];
        return nullptr;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *out = static_cast<IDataObject *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG n = InterlockedDecrement(&refs);
        if (n == 0)
            delete this;
        return (ULONG)n;
    }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC *f, STGMEDIUM *medium) override
    {
        if (!f || !medium)
            return E_INVALIDARG;
        // Must come first: S_OK here guarantees that Find below does not return null.
        HRESULT hr = QueryGetData(f);
        if (hr != S_OK)
            return hr;
        HGLOBAL copy = CopyBlock(Find(f)->block);
        if (!copy)
            return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        // Null makes the receiver the owner: its ReleaseStgMedium frees the copy with GlobalFree.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *f) override
    {
        if (!f)
            return E_INVALIDARG;
        if (!Find(f))
            return DV_E_FORMATETC;
        if (f->dwAspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        // tymed is a bit set, so a request for TYMED_HGLOBAL | TYMED_ISTREAM (1 | 4 = 5) passes,
        // and GetData answers it with a global block.
        if (!(f->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) override
    {
        if (!out)
            return E_INVALIDARG;
        if (in)
            *out = *in;
        out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Only formats that can be read are listed; there are none to set, as SetData is not
        // implemented.
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        FormatEnum *e = new (std::nothrow) FormatEnum();
        if (!e)
            return E_OUTOFMEMORY;
        // offered and formats both have kMaxFormats entries, so count fits. The order is kept, as
        // receivers commonly take the first format they understand.
        for (int i = 0; i < count; i++)
            e->formats[i] = MakeFormat(offered[i].format);
        e->count = (ULONG)count;
        *out = e;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }
};

// ---------------------------------------------------------------------------
// Drop source
// ---------------------------------------------------------------------------

class FileDropSource : public IDropSource {
public:
    LONG refs;          // references
    DWORD startButtons; // MK_LBUTTON / MK_RBUTTON held when the drag began

    explicit FileDropSource(DWORD buttons) : refs(1), startButtons(buttons) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
            *out = static_cast<IDropSource *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG n = InterlockedDecrement(&refs);
        if (n == 0)
            delete this;
        return (ULONG)n;
    }
    // With only the left button at the start (1): keys 1 goes on, keys 3 cancels because 3 & ~1 is
    // 2, and keys 0 drops. If both buttons were held at the start, the drop comes only when both
    // are up. Cancelling is tested first, so changing from one button to the other in a single
    // step cancels too.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        if (escape)
            return DRAGDROP_S_CANCEL;
        // Ctrl and Shift also arrive in keys; they choose the effect in the target and must not
        // count as buttons here.
        DWORD buttons = keys & (MK_LBUTTON | MK_RBUTTON);
        // another button pressed during the drag cancels it; releasing the one that
        // started it drops
        if (buttons & ~startButtons)
            return DRAGDROP_S_CANCEL;
        if (!(buttons & startButtons))
            return DRAGDROP_S_DROP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override
    {
        ModuleState &s = State();
        HCURSOR c = effect == DROPEFFECT_MOVE ? s.moveCursor : effect == DROPEFFECT_COPY ? s.copyCursor : s.noneCursor;
        // Without a cursor of its own for this effect, OLE is told to show its standard one. S_OK
        // below means the cursor has already been set.
        if (!c)
            return DRAGDROP_S_USEDEFAULTCURSORS;
        SetCursor(c);
        return S_OK;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Drop target
// ---------------------------------------------------------------------------

class DropTarget : public IDropTarget {
public:
    LONG refs;       // references
    HWND window;     // the registered window
    // Kept between calls because DragOver is not given the data object. DragEnter sets it, and
    // DragLeave and Drop clear it.
    int offersFiles; // the data being dragged over offers CF_HDROP

    explicit DropTarget(HWND w) : refs(1), window(w), offersFiles(0) {}

    // The effect for the key state and position: none, copy or move.
    DWORD Decide(DWORD keys, POINTL pt, DWORD allowed)
    {
        if (!offersFiles)
            return DROPEFFECT_NONE;
        DWORD effect;
        // Ctrl with Shift is the shell's gesture for making a link, which is not offered here.
        if ((keys & MK_CONTROL) && (keys & MK_SHIFT))
            return DROPEFFECT_NONE;
        effect = (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
        // Looked up on every call instead of being kept, so a window whose entry or drop callback
        // is gone refuses from the next mouse move on.
        TargetEntry *e = FindTarget(window);
        if (!e || !e->drop)
            return DROPEFFECT_NONE;
        if (e->over) {
            POINT p = {pt.x, pt.y};
            // OLE gives screen coordinates; the client's callbacks get them relative to the
            // window.
            ScreenToClient(window, &p);
            if (!e->over(window, p.x, p.y))
                return DROPEFFECT_NONE;
        }
        // There is no switch to the other effect. Without keys the effect is move (2); a source
        // that allows only copy and link (1 | 4 = 5) gives 2 & 5 = 0, which is none, and the user
        // has to hold Ctrl.
        return effect & allowed;
    }

    // Null data counts as offering nothing. The test is for S_OK exactly, since S_FALSE would also
    // pass as a success code.
    static int OffersFiles(IDataObject *data)
    {
        FORMATETC f = MakeFormat(CF_HDROP);
        return data && data->QueryGetData(&f) == S_OK;
    }

    // Both DragLeave and Drop end here, so a client that marks the window in its over callback can
    // clear the mark in one place.
    void Leave()
    {
        TargetEntry *e = FindTarget(window);
        if (e && e->drop && e->leave)
            e->leave(window);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *out = static_cast<IDropTarget *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG n = InterlockedDecrement(&refs);
        if (n == 0)
            delete this;
        return (ULONG)n;
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect) override
    {
        if (!effect)
            return E_INVALIDARG;
        // Must precede Decide, which reads the flag. *effect comes in as the effects the source
        // allows and goes out as the one chosen.
        offersFiles = OffersFiles(data);
        *effect = Decide(keys, pt, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD *effect) override
    {
        if (!effect)
            return E_INVALIDARG;
        *effect = Decide(keys, pt, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        offersFiles = 0;
        Leave();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect) override
    {
        if (!effect)
            return E_INVALIDARG;
        // Decided anew from the keys and position at the moment of release, not taken from the
        // last DragOver.
        offersFiles = OffersFiles(data);
        DWORD chosen = Decide(keys, pt, *effect);
        offersFiles = 0;
        // The leave callback runs before any file is handed over, so the client's drag feedback
        // has ended when the walk starts.
        Leave();
        *effect = DROPEFFECT_NONE;
        // Looked up again because the leave callback is client code and may have changed the
        // registrations.
        TargetEntry *e = FindTarget(window);
        // Null data ends here as well: OffersFiles gave 0, so Decide chose none, and data is not
        // used below.
        if (!(chosen & (DROPEFFECT_COPY | DROPEFFECT_MOVE)) || !e || !e->drop)
            return S_OK;
        // Copied out of the entry, so the walk does not depend on the entry staying in place while
        // other code runs.
        CDDropProc drop = e->drop;
        FORMATETC f = MakeFormat(CF_HDROP);
        STGMEDIUM files;
        ZeroMemory(&files, sizeof(files));
        if (FAILED(data->GetData(&f, &files)) || files.tymed != TYMED_HGLOBAL)
            return S_OK;
        STGMEDIUM map;
        ZeroMemory(&map, sizeof(map));
        int haveMap = 0;
        int mapWide = 0;
        // The map of new names is optional. The narrow form is asked for first and the UTF-16 one
        // only if that fails; mapWide tells the walk which was found.
        f = MakeFormat((CLIPFORMAT)FormatFileNameMap());
        if (data->GetData(&f, &map) == S_OK && map.tymed == TYMED_HGLOBAL) {
            haveMap = 1;
        } else {
            // Clears whatever the failed request left behind before the structure is used again.
            ZeroMemory(&map, sizeof(map));
            f = MakeFormat((CLIPFORMAT)FormatFileNameMapW());
            if (data->GetData(&f, &map) == S_OK && map.tymed == TYMED_HGLOBAL) {
                haveMap = 1;
                mapWide = 1;
            }
        }
        const BYTE *list = (const BYTE *)GlobalLock(files.hGlobal);
        // If the lock fails, names is null and the walk goes on without new names; haveMap still
        // makes sure the medium is released.
        const BYTE *names = haveMap ? (const BYTE *)GlobalLock(map.hGlobal) : nullptr;
        POINT p = {pt.x, pt.y};
        ScreenToClient(window, &p);
        // Decide returns at most one of copy and move, so anything that is not a move is a copy
        // here.
        int move = chosen & DROPEFFECT_MOVE ? 1 : 0;
        int ok = 0;
        // The sizes come from GlobalSize, so the name readers stop at the end of the real block
        // even when a list lacks its final NUL. If the file list could not be locked, ok stays 0
        // and the source is told none.
        if (list)
            ok = WalkFileList(window, drop, list, GlobalSize(files.hGlobal), names,
                              names ? GlobalSize(map.hGlobal) : 0, mapWide, move, p.x, p.y);
        if (names)
            GlobalUnlock(map.hGlobal);
        if (list)
            GlobalUnlock(files.hGlobal);
        if (haveMap)
            ReleaseStgMedium(&map);
        ReleaseStgMedium(&files);
        *effect = ok ? (move ? DROPEFFECT_MOVE : DROPEFFECT_COPY) : DROPEFFECT_NONE;
        return S_OK;
    }
};

IDataObject *CreateFileDataObject(HGLOBAL files, HGLOBAL idList)
{
    FileDataObject *o = new (std::nothrow) FileDataObject();
    // Ownership passes at the call, not on success: the caller must not free the blocks even when
    // it gets null.
    if (!o) {
        GlobalFree(files);
        if (idList)
            GlobalFree(idList);
        return nullptr;
    }
    // The file list goes first and is thus enumerated first; the identifier-list array, when there
    // is one, follows as the second and last entry that kMaxFormats allows.
    o->offered[o->count].format = CF_HDROP;
    o->offered[o->count++].block = files;
    if (idList) {
        o->offered[o->count].format = (CLIPFORMAT)FormatIdListArray();
        o->offered[o->count++].block = idList;
    }
    return o;
}

IDropSource *CreateDropSource(DWORD startButtons)
{
    return new (std::nothrow) FileDropSource(startButtons);
}

DropTarget *CreateDropTarget(HWND window)
{
    return new (std::nothrow) DropTarget(window);
}

// Other sources see DropTarget only as a declared name and cannot convert the pointer themselves.
// No reference is added, so the result is valid only as long as the caller's own reference.
IDropTarget *AsDropTarget(DropTarget *target)
{
    return target;
}

// Gives up one reference; the object lives on while OLE or others still hold theirs. Null is
// accepted, as an entry may have no target.
void ReleaseDropTarget(DropTarget *target)
{
    if (target)
        target->Release();
}

}  // namespace zlvole

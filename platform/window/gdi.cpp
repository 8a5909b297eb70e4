// Drawing objects over in-memory images; regions over cairo regions; images
// read through GdkPixbuf (no display needed).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/window/window_internal.h"

using namespace wl;

namespace {

// Every insert into, lookup in and erase from g_objects takes this lock; GetStockObject and
// GetSysColorBrush call NewObject while holding their own locks, so those are always taken before
// this one.
std::mutex g_gdiMutex;
// Membership in this set is what makes a handle live: Live checks it and DeleteObject erases from
// it before deleting. The set is allocated with new and never destroyed, so wrapper destructors
// that call DeleteObject during process exit still find it.
std::set<GdiObject *> &g_objects = *new std::set<GdiObject *>;  // live objects, stock ones included

template <class T>
T *NewObject() {
  // The object is constructed outside the lock and only then registered, so Live accepts its
  // handle from the moment NewObject returns.
  T *o = new T;
  std::lock_guard<std::mutex> lock(g_gdiMutex);
  g_objects.insert(o);
  return o;
}

// A handle that was deleted or never made here gives nullptr, so the typed lookups and
// DeleteObject can reject it without touching freed memory; the lock is released before the caller
// uses the pointer.
GdiObject *Live(HGDIOBJ h) {
  std::lock_guard<std::mutex> lock(g_gdiMutex);
  return g_objects.count(Gdi(h)) ? Gdi(h) : nullptr;
}

// The first three bytes are taken as red, green and blue; a fourth (alpha) channel is ignored.
COLORREF FromRgb(const guchar *p) { return RGB(p[0], p[1], p[2]); }

}  // namespace

namespace wl {

void Image::Resize(int w, int h, COLORREF fill) {
  // Same size: the buffer is kept and only refilled.
  if (w == width && h == height) {
    std::fill(pixels.begin(), pixels.end(), fill);
    return;
  }
  // Negative sizes clamp to zero, e.g. Resize(-5, 3, c) yields a 0x3 image with no pixels.
  width = std::max(0, w);
  height = std::max(0, h);
  pixels.assign((size_t)width * height, fill);
}

bool LoadImageFile(const std::wstring &path, Image &out) {
  if (path.empty()) return false;
  GError *err = nullptr;
  // GdkPixbuf takes UTF-8 paths; on failure out is left as it was.
  GdkPixbuf *pb = gdk_pixbuf_new_from_file(ToUtf8(path).c_str(), &err);
  if (!pb) {
    if (err) g_error_free(err);
    return false;
  }
  int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  int stride = gdk_pixbuf_get_rowstride(pb), channels = gdk_pixbuf_get_n_channels(pb);
  const guchar *data = gdk_pixbuf_read_pixels(pb);
  out.width = w, out.height = h;
  out.pixels.resize((size_t)w * h);
  // Rows are addressed by the row stride, which may be larger than width times channels; with 3
  // channels and stride 12, pixel (2,1) starts at byte 12 + 6 = 18.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.At(x, y) = FromRgb(data + (size_t)y * stride + (size_t)x * channels);
  // The pixels have already been copied into out, so the pixbuf can be released here.
  g_object_unref(pb);
  return true;
}

Region::~Region() {
  if (region) cairo_region_destroy(region);
}

Region *RegionOf(HRGN h) {
  GdiObject *o = Live((HGDIOBJ)h);
  // The kind check means a brush or bitmap handle passed as a region gives nullptr rather than a
  // wrong cast; the two functions below follow the same rule.
  return o && o->kind == GdiObject::REGION_OBJ ? static_cast<Region *>(o) : nullptr;
}

Bitmap *BitmapOf(HBITMAP h) {
  GdiObject *o = Live((HGDIOBJ)h);
  return o && o->kind == GdiObject::BITMAP_OBJ ? static_cast<Bitmap *>(o) : nullptr;
}

Brush *BrushOf(HBRUSH h) {
  GdiObject *o = Live((HGDIOBJ)h);
  return o && o->kind == GdiObject::BRUSH_OBJ ? static_cast<Brush *>(o) : nullptr;
}

bool IsNullBrush(HBRUSH h) {
  Brush *b = BrushOf(h);
  // An unknown handle counts as not null.
  return b && b->null;
}

}  // namespace wl

// ------------------------------------------------------------ free functions

HGDIOBJ GetStockObject(int i) {
  // Stock objects live as long as the process.
  static std::map<int, HGDIOBJ> &stock = *new std::map<int, HGDIOBJ>;
  // This lock only guards the stock cache; NewObject still takes g_gdiMutex inside it.
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  auto it = stock.find(i);
  if (it != stock.end()) return it->second;
  // The table is indexed by the stock index itself; the null brush never reads it.
  static const COLORREF colors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                    RGB(0, 0, 0)};
  // Indices outside the brush range return nullptr and are not cached.
  if (i < WHITE_BRUSH || i > NULL_BRUSH) return nullptr;
  Brush *b = NewObject<Brush>();
  // The stock flag makes DeleteObject refuse the brush, so it stays registered for the life of the
  // process.
  b->stock = true;
  b->null = i == NULL_BRUSH;
  b->color = b->null ? 0 : colors[i];
  // The handle is cached, so each later call with the same index returns the same brush.
  return stock[i] = Handle(b);
}

// Only COLOR_WINDOW is white; every other index gets the same light grey.
DWORD GetSysColor(int index) { return index == COLOR_WINDOW ? RGB(255, 255, 255) : RGB(240, 240, 240); }

HBRUSH GetSysColorBrush(int index) {
  static std::map<int, HBRUSH> &brushes = *new std::map<int, HBRUSH>;
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  // operator[] inserts an empty entry for a new index, which is filled just below; each index gets
  // one brush for the process.
  auto &b = brushes[index];
  if (!b) {
    Brush *o = NewObject<Brush>();
    o->stock = true;
    o->color = GetSysColor(index);
    b = (HBRUSH)Handle(o);
  }
  return b;
}

BOOL DeleteObject(HGDIOBJ h) {
  GdiObject *o = Live(h);
  // Unknown handles and stock objects fail with FALSE.
  if (!o || o->stock) return FALSE;
  {
    std::lock_guard<std::mutex> lock(g_gdiMutex);
    // Erased before deletion, so from here on Live no longer returns the object.
    g_objects.erase(o);
  }
  // The wrapper loses its handle, so a later DeleteObject through it finds nothing to delete.
  if (o->wrapper) o->wrapper->m_hObject = nullptr;
  delete o;
  return TRUE;
}

HRGN CreateRectRgn(int l, int t, int r, int b) {
  Region *o = NewObject<Region>();
  // Swapped corners are normalised: (10, 5, 2, 1) becomes x 2, y 1, width 8, height 4, with right
  // and bottom exclusive.
  cairo_rectangle_int_t rc{std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t)};
  o->region = cairo_region_create_rectangle(&rc);
  return (HRGN)Handle(o);
}

static int RegionKind(cairo_region_t *r) {
  int n = cairo_region_num_rectangles(r);
  // 0 rectangles is NULLREGION, 1 is SIMPLEREGION, more is COMPLEXREGION.
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  Region *d = RegionOf(dst), *a = RegionOf(src1), *b = RegionOf(src2);
  // RGN_COPY is the only mode that needs no second source.
  if (!d || !a || (mode != RGN_COPY && !b)) return ERROR;
  // The work is done on a copy of src1, so dst may also be a source, and dst stays unchanged when
  // the operation fails.
  cairo_region_t *result = cairo_region_copy(a->region);
  cairo_status_t st = CAIRO_STATUS_SUCCESS;
  switch (mode) {
    case RGN_AND:
      st = cairo_region_intersect(result, b->region);
      break;
    case RGN_OR:
      st = cairo_region_union(result, b->region);
      break;
    case RGN_XOR:
      st = cairo_region_xor(result, b->region);
      break;
    case RGN_DIFF:
      st = cairo_region_subtract(result, b->region);
      break;
    case RGN_COPY:
      break;
    default:
      // An unknown mode is turned into a failing status so it takes the same error path.
      st = CAIRO_STATUS_INVALID_FORMAT;
  }
  if (st != CAIRO_STATUS_SUCCESS) {
    cairo_region_destroy(result);
    return ERROR;
  }
  // dst's old region is released only once the result is complete.
  cairo_region_destroy(d->region);
  d->region = result;
  return RegionKind(result);
}

BOOL PtInRegion(HRGN h, int x, int y) {
  Region *r = RegionOf(h);
  return r && cairo_region_contains_point(r->region, x, y);
}

int GetRgnBox(HRGN h, LPRECT rc) {
  Region *r = RegionOf(h);
  if (!r || !rc) return ERROR;
  cairo_rectangle_int_t e;
  cairo_region_get_extents(r->region, &e);
  // Cairo's x, y, width and height become left, top, right and bottom.
  SetRect(rc, e.x, e.y, e.x + e.width, e.y + e.height);
  return RegionKind(r->region);
}

BOOL EqualRgn(HRGN a, HRGN b) {
  Region *ra = RegionOf(a), *rb = RegionOf(b);
  // FALSE when either handle is not a live region.
  return ra && rb && cairo_region_equal(ra->region, rb->region);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  Brush *b = NewObject<Brush>();
  // The top byte is dropped so only the RGB bits are stored.
  b->color = color & 0xFFFFFF;
  return (HBRUSH)Handle(b);
}

// ------------------------------------------------------------ icons and cursors

namespace {
// Guards the path cache and both stock caches below.
std::mutex g_iconMutex;
// Loaded icons are shared and live as long as the process.
std::map<std::wstring, HICON> &g_iconsByPath = *new std::map<std::wstring, HICON>;
// Stock icons and cursors are created on first request by id and kept for the process.
std::map<int, HICON> &g_stockIcons = *new std::map<int, HICON>;
std::map<int, HICON> &g_stockCursors = *new std::map<int, HICON>;
HCURSOR g_cursor = nullptr;
}  // namespace

namespace wl {

HICON IconFromFile(const std::wstring &path) {
  // The file load runs while the lock is held.
  std::lock_guard<std::mutex> lock(g_iconMutex);
  auto it = g_iconsByPath.find(path);
  if (it != g_iconsByPath.end()) return it->second;
  Image img;
  // A failed load is not cached, so a later call with the same path tries again.
  if (!LoadImageFile(path, img)) return nullptr;
  HICON icon = new HICON__;
  icon->path = path;
  icon->image = std::move(img);
  icon->loaded = true;
  return g_iconsByPath[path] = icon;
}

HICON StockIcon(int id) {
  static const std::map<int, const char *> names = {{32512, "application-x-executable"},
                                                    {32513, "dialog-error"},
                                                    {32514, "dialog-question"},
                                                    {32515, "dialog-warning"},
                                                    {32516, "dialog-information"},
                                                    {32517, "start-here"},
                                                    {32518, "security-high"}};
  auto n = names.find(id);
  // Unknown ids return nullptr before the lock is taken.
  if (n == names.end()) return nullptr;
  std::lock_guard<std::mutex> lock(g_iconMutex);
  HICON &icon = g_stockIcons[id];
  if (!icon) {
    icon = new HICON__;
    // Only a theme name is stored; AfxIconPixbuf loads the picture from the icon theme when it is
    // first needed.
    icon->themeName = n->second;
  }
  return icon;
}

HCURSOR StockCursor(int id) {
  static const std::map<int, const char *> names = {{32512, "default"},   {32513, "text"}, {32514, "wait"},
                                                    {32515, "crosshair"}, {32646, "move"}, {32649, "pointer"}};
  auto n = names.find(id);
  if (n == names.end()) return nullptr;
  std::lock_guard<std::mutex> lock(g_iconMutex);
  HICON &c = g_stockCursors[id];
  if (!c) {
    c = new HICON__;
    c->themeName = n->second;
    // Same scheme as StockIcon, with the record marked as a cursor.
    c->isCursor = true;
  }
  return c;
}

HCURSOR CurrentCursor() { return g_cursor; }

// nullptr for a null icon or one with no image loaded from a file.
const Image *IconImage(HICON icon) { return icon && icon->loaded ? &icon->image : nullptr; }

}  // namespace wl

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  // The instance is ignored; only integer ids are handled, and names given as strings return
  // nullptr.
  return IS_INTRESOURCE(name) ? StockCursor((int)(ULONG_PTR)name) : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_cursor;
  g_cursor = cursor;
  // The backend is told on every call, even when the cursor is unchanged; the previous cursor is
  // returned.
  CurrentBackend()->CursorChanged(cursor);
  return old;
}

HCURSOR GetCursor() { return g_cursor; }

HICON LoadIconW(HINSTANCE inst, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  UINT id = (UINT)(ULONG_PTR)name;
  // A null instance means a stock icon; otherwise the id is looked up as the program's icon
  // resource file and loaded through the shared path cache.
  if (!inst) return StockIcon((int)id);
  std::wstring path = FindIconResourcePath(id);
  return path.empty() ? nullptr : IconFromFile(path);
}

// Icons are shared (as the original system's loaded icons are); destroying one
// is accepted and keeps it.
BOOL DestroyIcon(HICON icon) { return icon != nullptr; }

// ------------------------------------------------------------ CGdiObject family

struct GdiObjectAccess {
  template <class W>
  static W *Wrapper(HGDIOBJ h) {
    // The wrapper is created once per object, owned by it and marked temporary so its destructor
    // never deletes the handle; later calls return the same wrapper.
    GdiObject *o = Live(h);
    if (!o) return nullptr;
    if (!o->wrapper) {
      o->wrapper = std::make_unique<W>();
      o->wrapper->m_hObject = h;
      o->wrapper->m_bTemporary = true;
    }
    return static_cast<W *>(o->wrapper.get());
  }
  static CDC *DcWrapper(HDC h) {
    if (!h) return nullptr;
    // A CDC attached through CDC::Attach is returned as is; only unattached contexts get a
    // temporary wrapper owned by the HDC.
    if (h->object) return h->object;
    if (!h->wrapper) {
      h->wrapper = std::make_unique<CDC>();
      h->wrapper->m_hDC = h;
      h->wrapper->m_bTemporary = true;
    }
    return h->wrapper.get();
  }
};

CGdiObject::~CGdiObject() {
  // Only wrappers that own their handle delete it.
  if (!m_bTemporary) DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ obj) {
  // Fails when a handle is already held or obj is null; liveness is not checked here.
  if (m_hObject || !obj) return FALSE;
  m_hObject = obj;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  // Detached first, so the wrapper holds no handle even when ::DeleteObject refuses, as for stock
  // objects.
  HGDIOBJ h = Detach();
  return h ? ::DeleteObject(h) : FALSE;
}

CGdiObject *CGdiObject::FromHandle(HGDIOBJ h) {
  GdiObject *o = Live(h);
  if (!o) return nullptr;
  switch (o->kind) {
    case GdiObject::BITMAP_OBJ:
      return GdiObjectAccess::Wrapper<CBitmap>(h);
    case GdiObject::REGION_OBJ:
      return GdiObjectAccess::Wrapper<CRgn>(h);
    case GdiObject::BRUSH_OBJ:
      return GdiObjectAccess::Wrapper<CBrush>(h);
    default:
      // Every kind other than bitmap, region and brush is wrapped as a CFont.
      return GdiObjectAccess::Wrapper<CFont>(h);
  }
}

BOOL CBitmap::LoadBitmap(UINT id) {
  if (m_hObject) return FALSE;
  Image img;
  // The file path comes from the bitmap resource id; a missing file or failed load gives FALSE.
  if (!LoadImageFile(FindBitmapResourcePath(id), img)) return FALSE;
  Bitmap *b = NewObject<Bitmap>();
  b->image = std::move(img);
  return Attach(Handle(b));
}

BOOL CBitmap::LoadBitmap(LPCTSTR name) { return IS_INTRESOURCE(name) && LoadBitmap((UINT)(ULONG_PTR)name); }

// The context is ignored; the result is always a black 24-bit bitmap of the given size.
BOOL CBitmap::CreateCompatibleBitmap(CDC *, int w, int h) { return CreateBitmap(w, h, 1, 24, nullptr); }

BOOL CBitmap::CreateBitmap(int w, int h, UINT, UINT, const void *) {
  if (m_hObject || w < 0 || h < 0) return FALSE;
  Bitmap *b = NewObject<Bitmap>();
  // Planes, bit depth and initial bits are ignored; the image is filled with black, and a zero
  // size is accepted.
  b->image.Resize(w, h, 0);
  return Attach(Handle(b));
}

int CBitmap::GetBitmap(BITMAP *bm) {
  Bitmap *b = BitmapOf((HBITMAP)m_hObject);
  if (!b || !bm) return 0;
  *bm = BITMAP{0, b->image.width, b->image.height, ((b->image.width * 3 + 3) / 4) * 4, 1, 24, nullptr};
  return (int)sizeof(BITMAP);
}

CBitmap *CBitmap::FromHandle(HBITMAP h) { return GdiObjectAccess::Wrapper<CBitmap>((HGDIOBJ)h); }

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach((HGDIOBJ)::CreateRectRgn(x1, y1, x2, y2)); }
BOOL CRgn::CreateRectRgnIndirect(LPCRECT r) { return CreateRectRgn(r->left, r->top, r->right, r->bottom); }

int CRgn::CombineRgn(CRgn *a, CRgn *b, int mode) {
  // Null wrappers pass null handles, which ::CombineRgn rejects except for the second source under
  // RGN_COPY.
  return ::CombineRgn((HRGN)m_hObject, a ? (HRGN)a->m_hObject : nullptr, b ? (HRGN)b->m_hObject : nullptr, mode);
}

// RGN_COPY leaves this region equal to src and ignores the second source.
int CRgn::CopyRgn(CRgn *src) { return CombineRgn(src, nullptr, RGN_COPY); }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion((HRGN)m_hObject, x, y); }
int CRgn::GetRgnBox(LPRECT rc) const { return ::GetRgnBox((HRGN)m_hObject, rc); }
BOOL CRgn::EqualRgn(CRgn *other) const { return other && ::EqualRgn((HRGN)m_hObject, (HRGN)other->m_hObject); }
CRgn *CRgn::FromHandle(HRGN h) { return GdiObjectAccess::Wrapper<CRgn>((HGDIOBJ)h); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach((HGDIOBJ)::CreateSolidBrush(color)); }

BOOL CBrush::CreateStockObject(int nIndex) {
  HGDIOBJ h = GetStockObject(nIndex);
  // Fails for an index GetStockObject does not provide and when a handle is already held.
  if (!h || m_hObject) return FALSE;
  m_hObject = h;
  m_bTemporary = true;  // stock objects are never deleted
  return TRUE;
}

CBrush *CBrush::FromHandle(HBRUSH h) { return GdiObjectAccess::Wrapper<CBrush>((HGDIOBJ)h); }

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR, CDC *) {
  if (m_hObject) return FALSE;
  Font *f = NewObject<Font>();
  // The size is given in tenths of a point: 120 gives 12.
  f->pointSize = nPointSize / 10;
  return Attach(Handle(f));
}

// ------------------------------------------------------------ CDC

CDC::~CDC() {
  // Only a context that is not temporary deletes its HDC.
  if (!m_bTemporary) DeleteDC();
}

BOOL CDC::Attach(HDC hdc) {
  if (m_hDC || !hdc) return FALSE;
  m_hDC = hdc;
  // The back-pointer lets CDC::FromHandle return this object instead of making a wrapper.
  hdc->object = this;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  // The back-pointer is cleared only if it still points at this CDC.
  if (h && h->object == this) h->object = nullptr;
  m_hDC = nullptr;
  return h;
}

CDC *CDC::FromHandle(HDC h) { return GdiObjectAccess::DcWrapper(h); }

BOOL CDC::CreateCompatibleDC(CDC *) {
  if (m_hDC) return FALSE;
  HDC h = new HDC__;
  // Until a bitmap is selected, a memory context draws into its own 1x1 black placeholder image.
  h->placeholder.Resize(1, 1, RGB(0, 0, 0));
  h->target = &h->placeholder;
  return Attach(h);
}

BOOL CDC::DeleteDC() {
  HDC h = Detach();
  if (!h) return FALSE;
  delete h;
  return TRUE;
}

CBitmap *CDC::SelectObject(CBitmap *pBitmap) {
  if (!m_hDC || !pBitmap) return nullptr;
  Bitmap *b = BitmapOf((HBITMAP)pBitmap->m_hObject);
  // Only memory contexts take bitmaps; a window context keeps drawing into its window's buffer.
  if (!b || m_hDC->wnd) return nullptr;  // window contexts draw into the window
  HBITMAP old = m_hDC->selectedBitmap;
  m_hDC->selectedBitmap = (HBITMAP)pBitmap->m_hObject;
  // The context's target becomes the bitmap's own image, so drawing writes straight into the
  // bitmap.
  m_hDC->target = &b->image;
  if (!old) {
    // The original 1x1 bitmap: restoring it gives the context its placeholder back.
    static CBitmap *placeholderMarker = nullptr;
    if (!placeholderMarker) {
      // One marker bitmap is made for the whole process and returned by every context's first
      // bitmap selection.
      placeholderMarker = new CBitmap;
      placeholderMarker->CreateBitmap(1, 1, 1, 24, nullptr);
    }
    return placeholderMarker;
  }
  // The previous bitmap's wrapper, or nullptr when that handle has since been deleted.
  return CBitmap::FromHandle(old) ? CBitmap::FromHandle(old) : nullptr;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ obj) {
  GdiObject *o = Live(obj);
  if (!m_hDC || !o) return nullptr;
  if (o->kind == GdiObject::BITMAP_OBJ) {
    // Bitmaps go through the CBitmap overload so the drawing target changes as well.
    CBitmap *old = SelectObject(static_cast<CBitmap *>(CGdiObject::FromHandle(obj)));
    return old ? old->m_hObject : nullptr;
  }
  // Fonts go to the font slot; every other kind, regions included, goes to the brush slot.
  HGDIOBJ &slot = o->kind == GdiObject::FONT_OBJ ? m_hDC->selectedFont : m_hDC->selectedBrush;
  HGDIOBJ old = slot;
  slot = obj;
  // When the slot was empty the white stock brush is returned, for the font slot as well.
  return old ? old : GetStockObject(WHITE_BRUSH);
}

CBrush *CDC::SelectObject(CBrush *pBrush) {
  if (!pBrush) return nullptr;
  return CBrush::FromHandle((HBRUSH)SelectObject(pBrush->m_hObject));
}

CFont *CDC::SelectObject(CFont *pFont) {
  if (!pFont || !m_hDC) return nullptr;
  HGDIOBJ old = m_hDC->selectedFont;
  m_hDC->selectedFont = pFont->m_hObject;
  // The handle is stored without a liveness check; nullptr when no font was selected before.
  return old ? static_cast<CFont *>(CGdiObject::FromHandle(old)) : nullptr;
}

CGdiObject *CDC::SelectStockObject(int nIndex) { return CGdiObject::FromHandle(SelectObject(GetStockObject(nIndex))); }

// The image a context currently draws into, or nullptr when there is none.
static const Image *SourceOf(CDC *dc) { return dc && dc->m_hDC ? dc->m_hDC->target : nullptr; }

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC *src, int xs, int ys, DWORD rop) {
  // Same size on both sides; the raster operation is ignored, so every blit is a plain copy.
  return StretchBlt(x, y, w, h, src, xs, ys, w, h, rop);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC *pSrcDC, int xs, int ys, int ws, int hs, DWORD) {
  const Image *src = SourceOf(pSrcDC);
  if (!m_hDC || !m_hDC->target || !src || w == 0 || h == 0 || ws == 0 || hs == 0) return FALSE;
  Image copy;
  // When source and destination share an image, the source is copied first so overlapping copies
  // read the original pixels.
  if (src == m_hDC->target) copy = *src, src = &copy;
  Image &dst = *m_hDC->target;
  // Nearest source pixel for each destination pixel.
  for (int dy = 0; dy < std::abs(h); ++dy) {
    // A negative width or height mirrors: destination rows run upward from y - 1.
    int ty = h > 0 ? y + dy : y - dy - 1;
    if (ty < 0 || ty >= dst.height) continue;
    // Nearest-neighbour mapping with a 64-bit product; with h 4 and hs 2, rows 0 to 3 read source
    // offsets 0, 0, 1, 1.
    int sy = ys + (int)((long long)dy * hs / h);
    for (int dx = 0; dx < std::abs(w); ++dx) {
      int tx = w > 0 ? x + dx : x - dx - 1;
      if (tx < 0 || tx >= dst.width) continue;
      int sx = xs + (int)((long long)dx * ws / w);
      // Source points outside the image leave the destination pixel as it was.
      if (src->Contains(sx, sy)) dst.At(tx, ty) = src->At(sx, sy);
    }
  }
  return TRUE;
}

COLORREF CDC::GetPixel(int x, int y) const {
  // CLR_INVALID without a context or outside the image.
  if (!m_hDC || !m_hDC->target || !m_hDC->target->Contains(x, y)) return CLR_INVALID;
  return m_hDC->target->At(x, y);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  if (!m_hDC || !m_hDC->target || !m_hDC->target->Contains(x, y)) return (COLORREF)-1;
  // The stored and returned colour has its top byte dropped.
  m_hDC->target->At(x, y) = color & 0xFFFFFF;
  return color & 0xFFFFFF;
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF color) {
  if (!m_hDC || !m_hDC->target || !rc) return;
  Image &img = *m_hDC->target;
  // The rectangle is clipped to the image, right and bottom exclusive; an inverted rectangle fills
  // nothing.
  for (int y = std::max<LONG>(0, rc->top); y < std::min<LONG>(img.height, rc->bottom); ++y)
    for (int x = std::max<LONG>(0, rc->left); x < std::min<LONG>(img.width, rc->right); ++x)
      img.At(x, y) = color & 0xFFFFFF;
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  // cx and cy are width and height.
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}

void CDC::FillRect(LPCRECT rc, CBrush *pBrush) {
  Brush *b = pBrush ? BrushOf((HBRUSH)pBrush->m_hObject) : nullptr;
  // A null wrapper, an unknown handle and a null brush all draw nothing.
  if (b && !b->null) FillSolidRect(rc, b->color);
}

COLORREF CDC::SetTextColor(COLORREF c) {
  // Each setter returns the old value, or CLR_INVALID without a context.
  if (!m_hDC) return CLR_INVALID;
  COLORREF old = m_hDC->textColor;
  m_hDC->textColor = c;
  return old;
}
COLORREF CDC::GetTextColor() const { return m_hDC ? m_hDC->textColor : CLR_INVALID; }
COLORREF CDC::SetBkColor(COLORREF c) {
  if (!m_hDC) return CLR_INVALID;
  COLORREF old = m_hDC->bkColor;
  m_hDC->bkColor = c;
  return old;
}
COLORREF CDC::GetBkColor() const { return m_hDC ? m_hDC->bkColor : CLR_INVALID; }
int CDC::SetBkMode(int mode) {
  // Modes other than TRANSPARENT and OPAQUE are refused with 0 and change nothing.
  if (!m_hDC || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = m_hDC->bkMode;
  m_hDC->bkMode = mode;
  return old;
}
int CDC::GetBkMode() const { return m_hDC ? m_hDC->bkMode : 0; }

// ------------------------------------------------------------ window contexts

static HDC WindowDc(HWND h) {
  if (!IsLive(h)) return nullptr;
  // Every window of a top-level window draws into that top level's single back buffer, which is
  // resized and cleared to the button face colour whenever the client size has changed.
  HWND top = TopLevelOf(h);
  if (top->backBuffer.width != ClientWidth(top) || top->backBuffer.height != ClientHeight(top))
    top->backBuffer.Resize(ClientWidth(top), ClientHeight(top), GetSysColor(COLOR_BTNFACE));
  // Each call makes a new context marked with its window, which is why bitmaps cannot be selected
  // into it.
  HDC dc = new HDC__;
  dc->wnd = h;
  dc->target = &top->backBuffer;
  return dc;
}

CPaintDC::CPaintDC(CWnd *pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  HDC dc = WindowDc(m_hWnd);
  if (!dc) {
    // For a window that is not live, the painter draws into a memory context's placeholder
    // instead.
    CreateCompatibleDC(nullptr);  // a context that draws nowhere visible
    return;
  }
  Attach(dc);
  m_ps.hdc = dc;
  m_ps.fErase = TRUE;
  // The window's client rectangle (read from the record: drawing does not
  // call back into the window functions).
  SetRect(&m_ps.rcPaint, 0, 0, ClientWidth(m_hWnd), ClientHeight(m_hWnd));
  // Painting clears the window's invalid mark.
  if (IsLive(m_hWnd)) m_hWnd->invalid = false;
}

CPaintDC::~CPaintDC() = default;

// Same as CPaintDC but leaves the invalid mark alone.
CClientDC::CClientDC(CWnd *pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  HDC dc = WindowDc(m_hWnd);
  if (dc)
    Attach(dc);
  else
    CreateCompatibleDC(nullptr);
}

CClientDC::~CClientDC() = default;

CDC *CWnd::GetDC() {
  HDC dc = WindowDc(m_hWnd);
  if (!dc) return nullptr;
  // The new CDC is attached to the fresh context; ReleaseDC deletes it, and its destructor deletes
  // the context unless it is temporary.
  CDC *cdc = new CDC;
  cdc->Attach(dc);
  return cdc;
}

int CWnd::ReleaseDC(CDC *pDC) {
  // Returns 1 for any non-null CDC; it must come from GetDC, since it is deleted.
  if (!pDC) return 0;
  delete pDC;
  return 1;
}

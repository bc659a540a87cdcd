// Windows build: the Direct3D driver table over IDirect3D7 and IDirect3DDevice7.
#include <windows.h>

#include <d3d.h>

#include "base/strutil.h"
#include "graphics/d3d/d3d_driver.h"

// N turns each enumerator into a plain int, so the checks below compare int with int rather than
// two different enumeration types.
constexpr int N(int v) { return v; }
// These checks tie the hand-written numbers in d3d_driver.h to the Direct3D headers. Only the
// listed enumerators are checked; one added there is not covered until it is added here.
static_assert(N(RS_ZENABLE) == N(D3DRENDERSTATE_ZENABLE) && N(RS_TEXTUREFACTOR) == N(D3DRENDERSTATE_TEXTUREFACTOR) &&
                  N(RS_DIFFUSEMATERIALSOURCE) == N(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE) &&
                  N(RS_COLORKEYBLENDENABLE) == N(D3DRENDERSTATE_COLORKEYBLENDENABLE) && N(RS_ZBIAS) == N(D3DRENDERSTATE_ZBIAS),
              "render state numbers agree");
static_assert(N(RS_FOGVERTEXMODE) == N(D3DRENDERSTATE_FOGVERTEXMODE) &&
                  N(RS_NORMALIZENORMALS) == N(D3DRENDERSTATE_NORMALIZENORMALS) &&
                  N(RS_AMBIENT) == N(D3DRENDERSTATE_AMBIENT) && N(RS_FOGDENSITY) == N(D3DRENDERSTATE_FOGDENSITY),
              "render state numbers agree");
// SetLight and SetMaterial below copy the records byte for byte into D3DLIGHT7 and D3DMATERIAL7,
// which depends on these sizes matching. Only the size is checked, not the order of the fields.
static_assert(sizeof(Light3DRecord) == sizeof(D3DLIGHT7) && sizeof(Material3DRecord) == sizeof(D3DMATERIAL7),
              "light and material layouts agree");
static_assert(N(TSS_ADDRESS) == N(D3DTSS_ADDRESS) && N(TSS_MIPFILTER) == N(D3DTSS_MIPFILTER) &&
                  N(TSS_TEXCOORDINDEX) == N(D3DTSS_TEXCOORDINDEX),
              "stage state numbers agree");
static_assert(N(PT_POINTLIST) == N(D3DPT_POINTLIST) && N(PT_LINELIST) == N(D3DPT_LINELIST) &&
                  N(PT_TRIANGLELIST) == N(D3DPT_TRIANGLELIST) && N(PT_TRIANGLESTRIP) == N(D3DPT_TRIANGLESTRIP),
              "primitive types agree");
static_assert(N(TOP_BLENDCURRENTALPHA) == N(D3DTOP_BLENDCURRENTALPHA) && N(TA_SPECULAR) == N(D3DTA_SPECULAR),
              "stage operations agree");

namespace {

// Casts the opaque pointers back to their interfaces. The table stores them as void* so its header
// needs no Direct3D types.
IDirect3D7* D3d(void* p) { return static_cast<IDirect3D7*>(p); }
IDirect3DDevice7* Dev(void* p) { return static_cast<IDirect3DDevice7*>(p); }

// Carries the caller's typed callback and context through the enumeration's single LPVOID. It
// lives on the stack of the enumerating lambda, which outlasts the enumeration call.
struct EnumContext {
    void* callback;
    void* context;
};

// Zeroes the info, then copies the fields the backend keeps out of the device description; the two
// GUID tests set the class flags. A callback returning 0 stops the enumeration with
// D3DENUMRET_CANCEL.
HRESULT CALLBACK DeviceThunk(LPSTR, LPSTR, LPD3DDEVICEDESC7 desc, LPVOID ctx) {
    auto* c = static_cast<EnumContext*>(ctx);
    Device3DInfo info;
    MemFill(&info, 0, sizeof(info));
    MemCopy(info.Guid, &desc->deviceGUID, 16);
    info.IsTnLHal = IsEqualGUID(desc->deviceGUID, IID_IDirect3DTnLHalDevice) ? 1 : 0;
    info.IsHal = IsEqualGUID(desc->deviceGUID, IID_IDirect3DHALDevice) ? 1 : 0;
    info.RenderBitDepths = desc->dwDeviceRenderBitDepth;
    info.MinTextureWidth = desc->dwMinTextureWidth;
    info.MinTextureHeight = desc->dwMinTextureHeight;
    info.MaxTextureWidth = desc->dwMaxTextureWidth;
    info.MaxTextureHeight = desc->dwMaxTextureHeight;
    info.TriTextureCaps = desc->dpcTriCaps.dwTextureCaps;
    info.MaxTextureBlendStages = desc->wMaxTextureBlendStages;
    info.MaxSimultaneousTextures = desc->wMaxSimultaneousTextures;
    return reinterpret_cast<Device3DEnumCallback>(c->callback)(&info, c->context) ? D3DENUMRET_OK
                                                                                   : D3DENUMRET_CANCEL;
}

// The DDPIXELFORMAT is handed on as a PixelFormatDesc pointer, with no copy.
HRESULT CALLBACK FormatThunk(LPDDPIXELFORMAT format, LPVOID ctx) {
    auto* c = static_cast<EnumContext*>(ctx);
    return reinterpret_cast<PixelFormatEnumCallback>(c->callback)(reinterpret_cast<const PixelFormatDesc*>(format),
                                                                   c->context)
               ? D3DENUMRET_OK
               : D3DENUMRET_CANCEL;
}

}  // namespace

D3DDriver MakePlatformD3DDriver() {
    D3DDriver d{};
    // A null DirectDraw object fails with -1 before any interface call. Otherwise the
    // QueryInterface result is returned, so success is 0.
    d.QueryDirect3D = [](void* dd, void** out) -> long {
        if (dd == nullptr) return -1;
        return static_cast<IUnknown*>(dd)->QueryInterface(IID_IDirect3D7, out);
    };
    d.ReleaseDirect3D = [](void* p) { D3d(p)->Release(); };
    d.EnumDevices = [](void* p, Device3DEnumCallback cb, void* ctx) -> long {
        EnumContext c{reinterpret_cast<void*>(cb), ctx};
        return D3d(p)->EnumDevices(DeviceThunk, &c);
    };
    d.EnumZBufferFormats = [](void* p, PixelFormatEnumCallback cb, void* ctx) -> long {
        EnumContext c{reinterpret_cast<void*>(cb), ctx};
        // Z-buffer formats are requested for the HAL device class only, whatever device the
        // backend chose.
        return D3d(p)->EnumZBufferFormats(IID_IDirect3DHALDevice, FormatThunk, &c);
    };
    // The GUID bytes from Device3DInfo are copied into a GUID. *out is written whether or not
    // creation succeeds, so callers check both the result and the pointer, as CreateDevice3D does.
    d.CreateDevice = [](void* p, const uint8_t* guid, void* surface, void** out) -> long {
        GUID g;
        MemCopy(&g, guid, sizeof(g));
        IDirect3DDevice7* device = nullptr;
        const HRESULT r = D3d(p)->CreateDevice(g, static_cast<IDirectDrawSurface7*>(surface), &device);
        *out = device;
        return r;
    };
    d.ReleaseDevice = [](void* p) { Dev(p)->Release(); };
    d.EnumTextureFormats = [](void* p, PixelFormatEnumCallback cb, void* ctx) -> long {
        EnumContext c{reinterpret_cast<void*>(cb), ctx};
        return Dev(p)->EnumTextureFormats(FormatThunk, &c);
    };
    d.SetRenderTarget = [](void* p, void* s) -> long {
        // Flags 0: the target is set with no extra options.
        return Dev(p)->SetRenderTarget(static_cast<IDirectDrawSurface7*>(s), 0);
    };
    d.SetRenderState = [](void* p, int state, uint32_t v) -> long {
        return Dev(p)->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), v);
    };
    d.SetTextureStageState = [](void* p, int stage, int type, uint32_t v) -> long {
        return Dev(p)->SetTextureStageState(static_cast<DWORD>(stage), static_cast<D3DTEXTURESTAGESTATETYPE>(type), v);
    };
    d.SetTexture = [](void* p, int stage, void* s) -> long {
        return Dev(p)->SetTexture(static_cast<DWORD>(stage), static_cast<IDirectDrawSurface7*>(s));
    };
    d.BeginScene = [](void* p) -> long { return Dev(p)->BeginScene(); };
    d.EndScene = [](void* p) -> long { return Dev(p)->EndScene(); };
    // Position and size become the DWORD fields of a D3DVIEWPORT7, followed by the depth range.
    d.SetViewport = [](void* p, int x, int y, int w, int h, float minZ, float maxZ) -> long {
        D3DVIEWPORT7 vp{static_cast<DWORD>(x), static_cast<DWORD>(y), static_cast<DWORD>(w), static_cast<DWORD>(h),
                        minZ, maxZ};
        return Dev(p)->SetViewport(&vp);
    };
    // The Matrix4 is copied byte for byte into a D3DMATRIX, so its floats have to be in the same
    // order.
    d.SetTransform = [](void* p, int type, const Matrix4* m) -> long {
        D3DMATRIX matrix;
        MemCopy(&matrix, m, sizeof(matrix));
        return Dev(p)->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), &matrix);
    };
    // Clears only the colour of the whole render target, with no rectangles and no z or stencil;
    // 1.0 and 0 are the unused z and stencil values.
    d.ClearTarget = [](void* p, uint32_t argb) -> long { return Dev(p)->Clear(0, nullptr, D3DCLEAR_TARGET, argb, 1.0f, 0); };
    d.SetLight = [](void* p, int index, const Light3DRecord* light) -> long {
        D3DLIGHT7 l;
        MemCopy(&l, light, sizeof(l));
        return Dev(p)->SetLight(static_cast<DWORD>(index), &l);
    };
    d.LightEnable = [](void* p, int index, int enable) -> long {
        return Dev(p)->LightEnable(static_cast<DWORD>(index), enable ? TRUE : FALSE);
    };
    d.SetMaterial = [](void* p, const Material3DRecord* material) -> long {
        D3DMATERIAL7 m;
        MemCopy(&m, material, sizeof(m));
        return Dev(p)->SetMaterial(&m);
    };
    // The point and rectangle are copied into locals because Load takes non-const pointers; sr is
    // read unconditionally, so it must not be null.
    d.LoadTexture = [](void* p, void* dst, int x, int y, void* src, const RECT* sr) -> long {
        POINT point{x, y};
        RECT rect = *sr;
        return Dev(p)->Load(static_cast<IDirectDrawSurface7*>(dst), &point, static_cast<IDirectDrawSurface7*>(src),
                            &rect, 0);
    };
    // const is cast away because the interface takes non-const vertex data; the flags are 0.
    d.DrawPrimitive = [](void* p, int type, uint32_t format, const void* vertices, int count) -> long {
        return Dev(p)->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(type), format, const_cast<void*>(vertices),
                                     static_cast<DWORD>(count), 0);
    };
    d.DrawIndexedPrimitive = [](void* p, int type, uint32_t format, const void* vertices, int vertexCount,
                                const uint16_t* indices, int indexCount) -> long {
        return Dev(p)->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(type), format, const_cast<void*>(vertices),
                                            static_cast<DWORD>(vertexCount), const_cast<WORD*>(indices),
                                            static_cast<DWORD>(indexCount), 0);
    };
    // Fills a whole z-buffer surface with one depth value through a DirectDraw blit. DDBLT_WAIT
    // makes the blit wait rather than fail while the blitter is busy.
    d.DepthFill = [](void* surface, uint32_t depth) -> long {
        DDBLTFX fx;
        MemFill(&fx, 0, sizeof(fx));
        fx.dwSize = sizeof(fx);
        fx.dwFillDepth = depth;
        return static_cast<IDirectDrawSurface7*>(surface)->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT,
                                                               &fx);
    };
    return d;
}

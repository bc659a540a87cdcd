// Host build: there is no Direct3D; every call fails.
#include "graphics/d3d/d3d_driver.h"

// Every pointer in the table is filled. Each entry returns -1 and the two release entries do
// nothing, so QueryDirect3D fails and no device can be created on this build.
D3DDriver MakePlatformD3DDriver() {
    // Value-initialised first, so a field not assigned below stays null.
    D3DDriver d{};
    d.QueryDirect3D = [](void*, void**) -> long { return -1; };
    d.ReleaseDirect3D = [](void*) {};
    d.EnumDevices = [](void*, Device3DEnumCallback, void*) -> long { return -1; };
    d.EnumZBufferFormats = [](void*, PixelFormatEnumCallback, void*) -> long { return -1; };
    d.CreateDevice = [](void*, const uint8_t*, void*, void**) -> long { return -1; };
    d.ReleaseDevice = [](void*) {};
    d.EnumTextureFormats = [](void*, PixelFormatEnumCallback, void*) -> long { return -1; };
    d.SetRenderTarget = [](void*, void*) -> long { return -1; };
    d.SetRenderState = [](void*, int, uint32_t) -> long { return -1; };
    d.SetTextureStageState = [](void*, int, int, uint32_t) -> long { return -1; };
    d.SetTexture = [](void*, int, void*) -> long { return -1; };
    d.BeginScene = [](void*) -> long { return -1; };
    d.EndScene = [](void*) -> long { return -1; };
    d.SetViewport = [](void*, int, int, int, int, float, float) -> long { return -1; };
    d.SetTransform = [](void*, int, const Matrix4*) -> long { return -1; };
    d.ClearTarget = [](void*, uint32_t) -> long { return -1; };
    d.SetLight = [](void*, int, const Light3DRecord*) -> long { return -1; };
    d.LightEnable = [](void*, int, int) -> long { return -1; };
    d.SetMaterial = [](void*, const Material3DRecord*) -> long { return -1; };
    d.LoadTexture = [](void*, void*, int, int, void*, const RECT*) -> long { return -1; };
    d.DrawPrimitive = [](void*, int, uint32_t, const void*, int) -> long { return -1; };
    d.DrawIndexedPrimitive = [](void*, int, uint32_t, const void*, int, const uint16_t*, int) -> long { return -1; };
    d.DepthFill = [](void*, uint32_t) -> long { return -1; };
    return d;
}

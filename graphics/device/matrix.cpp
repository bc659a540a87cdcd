// Lights, matrix maths and rectangle helpers; see matrix.h.
#include "graphics/device/matrix.h"

#include <cmath>

#include "base/log.h"
#include "base/memory.h"
#include "base/strutil.h"
#include "graphics/device/screen.h"

LightTable g_LightTable;

void ClearLightTable() { MemFill(&g_LightTable, 0, sizeof(g_LightTable)); }

// A handle resolves only when its slot is in range for the light kind, the slot is occupied, and
// the record's CheckId matches the handle's check. Otherwise the result is nullptr, which every
// caller here checks.
LightData* GetLightData(HandleValue handle) {
    const int slot = HandleSlotIfValid(handle, HANDLE_KIND_LIGHT, kLightSlots);
    if (slot < 0) return nullptr;
    LightData* light = g_LightTable.Lights[slot];
    if (light == nullptr || light->CheckId != HandleCheck(handle)) return nullptr;
    return light;
}

HandleValue AddLightData() {
    LightTable& t = g_LightTable;
    // New slots come from the high-water mark, so slots are handed out in order without a scan.
    // Slots freed below the mark are reused only once the mark has reached kLightSlots.
    int slot = t.HighWater;
    if (slot >= kLightSlots) {
        // A full table must not index past its end: a free slot below the mark is taken, else the light
        // is refused.
        for (slot = 0; slot < kLightSlots && t.Lights[slot] != nullptr; ++slot) {
        }
        if (slot == kLightSlots) return AddLogText("ライトの数が許容量を越えました\n");
    }
    // The calloc zeroes the record, so Type, Position, Direction, the last two Attenuation terms
    // and LightEnabled start at 0 unless they are set below.
    auto* light = static_cast<LightData*>(LibraryCalloc(sizeof(LightData)));
    if (light == nullptr) FatalErrorExit("ライト用のメモリの確保に失敗しました");
    for (int i = 0; i < 4; ++i) {
        light->Diffuse[i] = 1.0f;
        light->Specular[i] = 1.0f;
        light->Ambient[i] = 0.33f;
    }
    light->Range = 2000.0f;
    light->Falloff = 1.0f;
    light->Attenuation[0] = 0.1f;
    light->Theta = 2.0f;
    light->Phi = 2.0f;
    light->DeviceLightIndex = -1;
    // The record takes the current counter value and the table then advances it, so the next
    // light's handle carries the next check value.
    light->CheckId = t.CheckCounter;
    t.CheckCounter = NextHandleCheck(t.CheckCounter);
    light->Handle = MakeHandle(HANDLE_KIND_LIGHT, slot, light->CheckId);
    t.Lights[slot] = light;
    t.Count++;
    // Only a slot taken at the mark raises it; a reused lower slot leaves the mark as it was.
    if (slot == t.HighWater) t.HighWater++;
    // LightEnabled is still 0 from the calloc, so this call always changes it and marks both the
    // light and the table as changed.
    SetLightEnable(light->Handle, 1);
    return light->Handle;
}

HandleValue AddDirectionalLight(float x, float y, float z) {
    const HandleValue h = AddLightData();
    LightData* light = GetLightData(h);
    // A refused light gives -1 here, not the value that AddLightData returned.
    if (light == nullptr) return -1;
    light->Type = 3;
    // The direction is stored divided by its length: (3, 0, 4) becomes (0.6, 0, 0.8).
    const float length = std::sqrt(x * x + y * y + z * z);
    light->Direction[0] = x / length;
    light->Direction[1] = y / length;
    light->Direction[2] = z / length;
    return h;
}

int RemoveLight(HandleValue handle) {
    LightData* light = GetLightData(handle);
    if (light == nullptr) return -1;
    LightTable& t = g_LightTable;
    const int slot = HandleSlot(handle);
    t.Count--;
    // Removing the top slot lowers the mark past every empty slot below it. With slots 0, 1 and 3
    // in use and HighWater 4, removing slot 3 steps over the empty slot 2 and leaves HighWater at
    // 2. The scan starts below slot, so the pointer still held in slot does not stop it.
    if (slot == t.HighWater - 1) {
        int top = slot;
        while (top > 0 && t.Lights[top - 1] == nullptr) --top;
        t.HighWater = top;
    }
    TrackedFree(light);
    t.Lights[slot] = nullptr;
    t.LightsChanged = 1;
    return 0;
}

int RemoveAllLights() {
    for (int slot = g_LightTable.HighWater - 1; slot >= 0; --slot) {
        if (g_LightTable.Lights[slot] != nullptr) RemoveLight(g_LightTable.Lights[slot]->Handle);
    }
    return 0;
}

int SetLightEnable(HandleValue handle, int flag) {
    LightData* light = GetLightData(handle);
    if (light == nullptr) return -1;
    // Setting the flag the light already has returns without marking anything as changed.
    if (light->LightEnabled == flag) return 0;
    light->LightEnabled = flag;
    if (flag == 0) light->DeviceLightIndex = -1;
    light->LightChanged = 1;
    g_LightTable.LightsChanged = 1;
    return 0;
}

int SetIdentityMatrix(Matrix4* m) {
    MemFill(m, 0, sizeof(*m));
    for (int i = 0; i < 4; ++i) m->m[i][i] = 1.0f;
    return 0;
}

// The product is built in a temporary first, so out may be the same matrix as a or b. For row
// vectors, v * out equals (v * a) * b.
int MatrixMultiply(Matrix4* out, const Matrix4* a, const Matrix4* b) {
    if (out == nullptr) return 0;
    Matrix4 t;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a->m[i][k] * b->m[k][j];
            t.m[i][j] = sum;
        }
    }
    *out = t;
    return 0;
}

static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// z points from eye to at, x = up × z and y = z × x; they are stored as columns, with a
// translation row of -dot(axis, eye). Eye (0, 0, -5), at the origin and up (0, 1, 0) give axes (1,
// 0, 0), (0, 1, 0), (0, 0, 1) and a last row of (0, 0, 5, 1), so the eye maps to the origin.
int MatrixLookAt(Matrix4* m, const Vector3* eye, const Vector3* at, const Vector3* up) {
    Vector3 z{at->x - eye->x, at->y - eye->y, at->z - eye->z};
    Vec3Normalize(&z, &z);
    Vector3 x = Cross(*up, z);
    Vec3Normalize(&x, &x);
    Vector3 y = Cross(z, x);
    Vec3Normalize(&y, &y);
    const float rows[4][4] = {{x.x, y.x, z.x, 0.0f},
                              {x.y, y.y, z.y, 0.0f},
                              {x.z, y.z, z.z, 0.0f},
                              {-Vec3Dot(&x, eye), -Vec3Dot(&y, eye), -Vec3Dot(&z, eye), 1.0f}};
    MemCopy(m->m, rows, sizeof(rows));
    return 0;
}

int MatrixPerspective(Matrix4* m, float fieldAngle, float nearZ, float farZ, float aspect) {
    // The negated test also catches NaN. A negative or NaN aspect becomes screen height over
    // width, which is 0.75 on a 640 x 480 screen.
    if (!(aspect >= 0.0f)) {
        int w = 0, h = 0;
        GetScreenSize(&w, &h);
        aspect = static_cast<float>(h) / static_cast<float>(w);
    }
    const float s = std::sin(fieldAngle * 0.5f);
    const float c = std::cos(fieldAngle * 0.5f);
    // Nearly equal planes, or a half angle whose sine is near zero, would divide by almost zero,
    // so the function returns -1 and leaves m unchanged.
    if (std::fabs(farZ - nearZ) < 0.01f || std::fabs(s) < 0.01f) return -1;
    MemFill(m, 0, sizeof(*m));
    // After the divide by w, which m[2][3] sets to z, z = nearZ maps to depth 0 and z = farZ maps
    // to 1. With near 1 and far 101, q is 1.01, and at z = 101 the depth is (101 × 1.01 - 1.01) /
    // 101 = 1.
    const float q = farZ / (farZ - nearZ);
    m->m[0][0] = (c / s) * aspect;
    m->m[1][1] = c / s;
    m->m[2][2] = q;
    m->m[2][3] = 1.0f;
    m->m[3][2] = -q * nearZ;
    return 0;
}

// x from -1 to 1 spans width around cx, and y is negated so that +1 lands above cy. With width 640
// and cx 320, x = -1 maps to 0 and x = 1 maps to 640.
int MatrixViewport(Matrix4* m, float cx, float cy, float width, float height) {
    MemFill(m, 0, sizeof(*m));
    m->m[0][0] = width * 0.5f;
    m->m[1][1] = -height * 0.5f;
    m->m[2][2] = 1.0f;
    m->m[3][3] = 1.0f;
    m->m[3][0] = cx;
    m->m[3][1] = cy;
    return 0;
}

int Vec3Normalize(Vector3* out, const Vector3* in) {
    const float length = std::sqrt(in->x * in->x + in->y * in->y + in->z * in->z);
    out->x = in->x / length;
    out->y = in->y / length;
    out->z = in->z / length;
    return 0;
}

float Vec3Dot(const Vector3* a, const Vector3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

// The edges are swapped so that left ≤ right and top ≤ bottom: (10, 0, 2, 5) becomes (2, 0, 10,
// 5).
int NormalizeRect(RECT* r) {
    if (r->right < r->left) {
        const LONG t = r->left;
        r->left = r->right;
        r->right = t;
    }
    if (r->bottom < r->top) {
        const LONG t = r->top;
        r->top = r->bottom;
        r->bottom = t;
    }
    return 0;
}

// Either output may be null and is then skipped. The sizes are plain differences, so a rectangle
// that has not been normalized gives negative values.
int GetRectSize(const RECT* r, int* width, int* height) {
    if (width != nullptr) *width = r->right - r->left;
    if (height != nullptr) *height = r->bottom - r->top;
    return 0;
}

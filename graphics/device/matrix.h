// Lights, 4 x 4 matrix and 3-vector maths, and the small rectangle helpers.
// Owns the light table (g_LightTable; cleared with the draw state). Called by the draw state (default
// camera, default light), the graph manager's end (RemoveAllLights) and the front ends.
// ClipRectToRect lives with the software kernels (softrender/), which use it at every call.
#pragma once

#include <cstdint>

#include "base/handle.h"
#include "base/wintypes.h"
#include "softrender/matrix4.h"

struct Vector3 {
    float x, y, z;
};

// Layout of the light fields is exactly the device's light record (type to phi).
struct LightData {
    int CheckId;
    HandleValue Handle;
    int Type;
    float Diffuse[4];
    float Specular[4];
    float Ambient[4];
    float Position[3];
    float Direction[3];
    float Range;
    float Falloff;
    float Attenuation[3];
    float Theta, Phi;
    int DeviceLightIndex;
    int LightEnabled;
    int LightChanged;
};

constexpr int kLightSlots = 4096;

struct LightTable {
    LightData* Lights[kLightSlots];
    int Count;
    int HighWater;  // one past the highest slot in use
    int CheckCounter;
    int LightsChanged;
    HandleValue DefaultLight;
    float CameraAngles[3];
};
extern LightTable g_LightTable;

HandleValue AddLightData();
HandleValue AddDirectionalLight(float x, float y, float z);
int RemoveLight(HandleValue handle);
int RemoveAllLights();
int SetLightEnable(HandleValue handle, int flag);
LightData* GetLightData(HandleValue handle);
int ComputeCameraAngles();
// Drops every light record without freeing (the table is cleared with the draw state after
// RemoveAllLights ran, or at first start).
void ClearLightTable();

int SetIdentityMatrix(Matrix4* m);
int MatrixMultiply(Matrix4* out, const Matrix4* a, const Matrix4* b);
int MatrixLookAt(Matrix4* m, const Vector3* eye, const Vector3* at, const Vector3* up);
int MatrixPerspective(Matrix4* m, float fieldAngle, float nearZ, float farZ, float aspect);
int MatrixViewport(Matrix4* m, float cx, float cy, float width, float height);
int Vec3Normalize(Vector3* out, const Vector3* in);
float Vec3Dot(const Vector3* a, const Vector3* b);

int NormalizeRect(RECT* r);
int GetRectSize(const RECT* r, int* width, int* height);
